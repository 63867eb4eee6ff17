#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace kestrion {

// A read-only view of a file's header summary.
class ParameterSummaryDialog : public QDialog {
  Q_OBJECT

 public:
  ParameterSummaryDialog(QWidget* parent, const QString& title, const QString& text);

  QPlainTextEdit* text_view() const { return text_view_; }

 private:
  QPlainTextEdit* text_view_;
};

}  // namespace kestrion
