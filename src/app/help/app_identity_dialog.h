#pragma once
// The short identity window opened by the title-bar icon: program, version, author and the
// current date and time.

#include <QDateTime>
#include <QDialog>
#include <QString>

#include "app/help/about_files.h"

class QLabel;

namespace kestrion {

// The six lines of the identity text at `now`.
QString identity_text(const AuthorIdentity& identity, const QDateTime& now);

class AppIdentityDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AppIdentityDialog(QWidget* parent = nullptr);

  QString text() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void _fill_text();

  AuthorIdentity identity_;
  QLabel* text_label_ = nullptr;
};

}  // namespace kestrion
