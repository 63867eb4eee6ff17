/*
 * Shows one picture, or a sentence in its place, in a non-modal window with scroll bars. The
 * picture is loaded once, in the constructor, and the outcome of that load decides both the
 * label's content and the window's first size.
 */
#include "app/help/acknowledgments_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/icons/icons.h"

namespace kestrion {

AcknowledgmentsDialog::AcknowledgmentsDialog(QWidget* parent, const AboutFolders& folders)
    : QDialog(parent) {
  setWindowTitle("Acknowledgments");
  setWindowIcon(app_icon());
  setWindowFlag(Qt::Window, true);
  setModal(false);
  setMinimumSize(480, 360);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);

  auto* scroll = new QScrollArea(this);
  // Leaves the label at its own size, so a large image scrolls instead of being squeezed into the
  // viewport.
  scroll->setWidgetResizable(false);
  scroll->setAlignment(Qt::AlignCenter);
  image_ = new QLabel();
  image_->setObjectName("acknowledgmentsImage");
  image_->setAlignment(Qt::AlignCenter);

  QPixmap image;
  if (const auto path = _acknowledgments_image(folders)) image.load(*path);
  // A null pixmap stands for both cases: no file was found, or Qt could not decode it.
  if (!image.isNull()) {
    image_->setPixmap(image);
  } else {
    image_->setText("Acknowledgments image is not available.");
  }
  // Sized once inside the scroll area: a parentless label would be limited to the screen.
  scroll->setWidget(image_);
  image_->adjustSize();
  layout->addWidget(scroll, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(buttons);

  if (!image.isNull()) {
    // A 600 by 400 image opens a 648 by 488 window, and a 2000 by 1500 one stops at 1100 by 900.
    // Tiny images are held up by the minimum size set above.
    resize(std::min(image.width() + 48, 1100), std::min(image.height() + 88, 900));
  } else {
    resize(640, 420);
  }
}

}  // namespace kestrion
