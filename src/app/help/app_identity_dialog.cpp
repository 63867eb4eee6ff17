/*
 * Composes the identity text and shows it beside the program icon in a modal dialog. identity_text
 * depends only on its arguments and the package version, so it works without a window. The dialog
 * loads the identity once and keeps it, but reads the clock at each fill. Filling happens in the
 * constructor, so text() is usable before the first show, and again at each show event; the time
 * does not tick while the window stays open.
 */
#include "app/help/app_identity_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/icons/icons.h"
#include "app/version.h"

namespace kestrion {

QString identity_text(const AuthorIdentity& identity, const QDateTime& now) {
  const QString dash = QString::fromUtf8(" \u2013 ");
  QStringList author;
  for (const QString& part : {identity.title, identity.name}) {
    // Skipping empty parts avoids a stray space: with no title and the name "A. Smith" the line
    // reads "Author: A. Smith".
    if (!part.isEmpty()) author.append(part);
  }
  // Empty identity members still keep their line and their dash, so the number of lines does not
  // depend on the identity file.
  return QStringList{
      "Kestrion" + dash + "Time-domain, frequency-domain, and stochastic signal analysis.",
      "Version: " + PACKAGE_VERSION + dash + "2026",
      "Author: " + author.join(' '),
      identity.department,
      identity.institution + dash + identity.abbreviation,
      "Date: " + now.toString("dd/MM/yyyy") + "  Time: " + now.toString("HH:mm:ss"),
  }
      .join('\n');
}

AppIdentityDialog::AppIdentityDialog(QWidget* parent)
    : QDialog(parent), identity_(AuthorIdentity::installed()) {
  setWindowTitle("Kestrion");
  setWindowIcon(app_icon());
  setModal(true);
  setMinimumWidth(460);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 16, 18, 12);
  auto* row = new QHBoxLayout();
  row->setSpacing(16);

  auto* icon = new QLabel(this);
  icon->setObjectName("identityIcon");
  icon->setFixedWidth(56);
  icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  icon->setPixmap(app_icon().pixmap(48, 48));
  row->addWidget(icon);

  text_label_ = new QLabel(this);
  text_label_->setObjectName("identityText");
  // Plain text shows characters such as < from the identity file literally and keeps the line
  // breaks.
  text_label_->setTextFormat(Qt::PlainText);
  text_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  text_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont font = text_label_->font();
  font.setPointSize(11);
  text_label_->setFont(font);
  row->addWidget(text_label_, 1);
  layout->addLayout(row);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // A Close button has the reject role, so its click arrives as rejected(). Here it ends the
  // dialog as accepted, whereas Escape still goes through reject().
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
  layout->addWidget(buttons);

  _fill_text();
}

QString AppIdentityDialog::text() const { return text_label_->text(); }

void AppIdentityDialog::showEvent(QShowEvent* event) {
  _fill_text();
  QDialog::showEvent(event);
}

void AppIdentityDialog::_fill_text() {
  text_label_->setText(identity_text(identity_, QDateTime::currentDateTime()));
}

}  // namespace kestrion
