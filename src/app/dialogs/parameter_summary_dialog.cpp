#include "app/dialogs/parameter_summary_dialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrion {

ParameterSummaryDialog::ParameterSummaryDialog(QWidget* parent, const QString& title,
                                               const QString& text)
    : QDialog(parent) {
  setWindowTitle(title);
  resize(640, 420);

  text_view_ = new QPlainTextEdit(this);
  text_view_->setReadOnly(true);
  QFont font("Consolas", 11);
  font.setStyleHint(QFont::Monospace);  // a fixed-pitch fallback where Consolas is missing
  text_view_->setFont(font);
  text_view_->setPlainText(text);

  auto* close = new QPushButton("Close", this);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_view_);
  layout->addLayout(buttons);
}

}  // namespace kestrion
