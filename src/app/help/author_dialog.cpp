/*
 * Places the portrait and the biography side by side in a non-modal window. Both files are looked
 * up and read once, in the constructor, so later changes to them show only in a new window.
 * Without a usable portrait the photo label stays empty and the text is still shown.
 */
#include "app/help/author_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/icons/icons.h"

namespace kestrion {

AuthorDialog::AuthorDialog(QWidget* parent, const AboutFolders& folders) : QDialog(parent) {
  setWindowTitle("The author");
  setWindowIcon(app_icon());
  setWindowFlag(Qt::Window, true);
  setModal(false);
  resize(880, 460);
  setMinimumSize(640, 360);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 12);
  auto* row = new QHBoxLayout();
  row->setSpacing(20);

  photo_ = new QLabel(this);
  photo_->setObjectName("authorPhoto");
  photo_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  photo_->setContentsMargins(0, 0, 8, 0);
  if (const auto path = _author_photo(folders)) {
    const QPixmap photo(*path);
    if (!photo.isNull()) {
      // The width follows from the aspect ratio: a 600 by 720 photo becomes 300 by 360. Smaller
      // photos are enlarged to the same height.
      photo_->setPixmap(photo.scaledToHeight(_AUTHOR_PHOTO_HEIGHT, Qt::SmoothTransformation));
    }
  }
  row->addWidget(photo_);

  text_ = new QLabel(_author_text(folders), this);
  text_->setObjectName("authorText");
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont font = text_->font();
  font.setPointSize(11);
  text_->setFont(font);
  // The stretch factor gives spare width to the text, which wraps again as the window is resized.
  row->addWidget(text_, 1);
  layout->addLayout(row, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(buttons);
}

}  // namespace kestrion
