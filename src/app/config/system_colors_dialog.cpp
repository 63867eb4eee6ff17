/*
 * Edits a private copy of the colour map through one swatch button per listed token. A click goes
 * through pick to choose_color, and the answer is written into colors_ before that one button is
 * repainted from the map; restoring defaults replaces the whole map and repaints each row. The
 * buttons hold no colour state of their own, so colors_ has to change first and paint_swatch then
 * shows it. Nothing here applies the colours to the application: the result is read through
 * colors().
 */
#include "app/config/system_colors_dialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/config/color_swatch.h"
#include "app/icons/icons.h"

namespace kestrion {

const std::vector<std::pair<QString, QString>>& _SYSTEM_COLOR_FIELDS() {
  static const std::vector<std::pair<QString, QString>> fields = {
      {"window", "Window background"},
      {"chrome", "Chrome / toolbar"},
      {"title", "Title bar"},
      {"accent", "Accent"},
      {"text", "Text"},
      {"button", "Button"},
      {"border", "Border"},
      {"plot_background", "Plot background"},
      {"plot_foreground", "Plot foreground"},
  };
  return fields;
}

SystemColorsDialog::SystemColorsDialog(QWidget* parent, const ColorMap& colors)
    : QDialog(parent), colors_(merge_colors(colors)) {
  setWindowTitle("System colors");
  setWindowIcon(app_color_configuration_icon());
  setModal(true);
  setMinimumWidth(420);

  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(
      "These colors paint the Kestrion chrome and plots. The Qt style stays Fusion.", this);
  intro->setWordWrap(true);
  layout->addWidget(intro);

  auto* form = new QFormLayout();
  form->setSpacing(8);
  for (const auto& [token, label] : _SYSTEM_COLOR_FIELDS()) {
    auto* button = new QPushButton(this);
    button->setObjectName("swatch_" + token);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(28);
    connect(button, &QPushButton::clicked, this, [this, t = token] { pick(t); });
    // Must be stored before paint_swatch, which finds the button through this map and returns
    // without painting when the token is absent.
    swatches_[token] = button;
    form->addRow(label, button);
    paint_swatch(token);
  }
  layout->addLayout(form);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // The reset role triggers neither accepted nor rejected, so this button needs its own
  // connection.
  QPushButton* restore = buttons->addButton("Restore defaults", QDialogButtonBox::ResetRole);
  connect(restore, &QPushButton::clicked, this, &SystemColorsDialog::restore_defaults);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

QPushButton* SystemColorsDialog::swatch(const QString& token) const {
  const auto it = swatches_.find(token);
  return it == swatches_.end() ? nullptr : it->second;
}

void SystemColorsDialog::restore_defaults() {
  colors_ = DEFAULT_COLORS();
  for (const auto& [token, label] : _SYSTEM_COLOR_FIELDS()) paint_swatch(token);
}

std::optional<QColor> SystemColorsDialog::choose_color(const QColor& initial,
                                                       const QString& title) {
  const QColor chosen = QColorDialog::getColor(initial, this, title);
  // The colour picker reports a cancel as an invalid colour.
  if (!chosen.isValid()) return std::nullopt;
  return chosen;
}

void SystemColorsDialog::pick(const QString& token) {
  // For plot_background the title reads "Choose plot background".
  QString title = "Choose " + token;
  title.replace('_', ' ');
  const auto chosen = choose_color(QColor::fromString(color_of(colors_, token)), title);
  if (!chosen) return;
  // Only an entry already in the map is overwritten, so picking a colour cannot add a token. The
  // value is stored as #rrggbb, without any alpha.
  for (auto& [key, value] : colors_) {
    if (key == token) value = chosen->name();
  }
  paint_swatch(token);
}

void SystemColorsDialog::paint_swatch(const QString& token) {
  QPushButton* button = swatch(token);
  if (button == nullptr) return;
  const QString color = color_of(colors_, token);
  const QString name = color_display_name(color);
  button->setText(name);
  button->setStyleSheet(QString("background-color: %1; color: %2;font-weight: 600; border: 1px "
                                "solid #4d6a84;")
                            .arg(name, swatch_contrast(color)));
}

}  // namespace kestrion
