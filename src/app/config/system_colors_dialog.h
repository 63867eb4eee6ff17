#pragma once
// The System colors dialog: one swatch per editable colour token.

#include <QColor>
#include <QDialog>
#include <QString>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "app/config/app_config.h"

class QPushButton;

namespace kestrion {

// The editable tokens with their labels, in display order. `accent_text` has no row: it is
// carried through unchanged.
const std::vector<std::pair<QString, QString>>& _SYSTEM_COLOR_FIELDS();

class SystemColorsDialog : public QDialog {
  Q_OBJECT

 public:
  SystemColorsDialog(QWidget* parent, const ColorMap& colors);

  // The full ten-token map as edited.
  ColorMap colors() const { return colors_; }
  // The swatch button of a token (object name "swatch_{token}"), or nullptr.
  QPushButton* swatch(const QString& token) const;
  // Sets every token back to its default and repaints the swatches; the dialog stays open.
  void restore_defaults();

 protected:
  // Asks the user for a colour; absent when cancelled.
  virtual std::optional<QColor> choose_color(const QColor& initial, const QString& title);

 private:
  void pick(const QString& token);
  void paint_swatch(const QString& token);

  ColorMap colors_;
  std::map<QString, QPushButton*> swatches_;
};

}  // namespace kestrion
