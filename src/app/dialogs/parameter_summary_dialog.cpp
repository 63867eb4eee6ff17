#include "app/dialogs/parameter_summary_dialog.h"

#include <QFontDatabase>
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
  // Summaries are laid out in columns (MAT variable rules, CSV column lines): each line stays
  // whole, in a fixed-pitch font, and the view scrolls sideways instead of wrapping.
  text_view_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QFont font("Consolas", 11);
  font.setStyleHint(QFont::Monospace);
  // Where Consolas is missing, the system's fixed-pitch family comes next.
  font.setFamilies({"Consolas", QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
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
