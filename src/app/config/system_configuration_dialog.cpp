/*
 * Builds a page of labels from an AppConfig and shows it in a scroll area that lasts as long as
 * the dialog. The constructor makes just the frame and the Close button, so the area stays empty
 * until populate runs. Each call to populate builds a complete new page, swaps it in and discards
 * the previous one. The page is a snapshot: a later change to the configuration needs another call
 * to show. The system colour rows follow the same token list as the colour editor.
 */
#include "app/config/system_configuration_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/config/color_swatch.h"
#include "app/config/flow_layout.h"
#include "app/config/system_colors_dialog.h"
#include "app/config/window_choices.h"
#include "app/icons/icons.h"
#include "travine/core/text_forms.h"

namespace kestrion {

namespace {

QString frequency_axis_label(const QString& axis) {
  if (axis == "hz") return "Hz";
  if (axis == "index") return "Coefficient index";
  if (axis == "normalized") return "Normalized frequency";
  // An unrecognised axis key is shown as it stands.
  return axis;
}

QLabel* value_label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// Hands back the box and, through form, the layout that belongs to it. The caller reuses one
// pointer for successive groups, so a group's rows must be added before the next call redirects
// it.
QGroupBox* group(const QString& title, QWidget* parent, QFormLayout*& form) {
  auto* box = new QGroupBox(title, parent);
  form = new QFormLayout(box);
  form->setSpacing(6);
  return box;
}

}  // namespace

QString _on_off(bool value) { return value ? "On" : "Off"; }

QLabel* _color_chip(const QString& hex_color, const QString& label) {
  const QString name = color_display_name(hex_color);
  // Created without a parent: the layout it is added to takes it over, and until then the caller
  // owns it.
  auto* chip = new QLabel(label);
  chip->setAlignment(Qt::AlignCenter);
  chip->setFixedSize(28, 20);
  chip->setStyleSheet(QString("background-color: %1; color: %2;border: 1px solid #4d6a84; "
                              "border-radius: 3px; font-size: 8pt;")
                          .arg(name, swatch_contrast(hex_color)));
  chip->setToolTip(name);
  return chip;
}

QWidget* _color_row(const QString& hex_color) {
  auto* row = new QWidget();
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(_color_chip(hex_color));
  layout->addWidget(value_label(color_display_name(hex_color), row));
  layout->addStretch(1);
  return row;
}

SystemConfigurationDialog::SystemConfigurationDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("System configuration");
  setWindowIcon(system_configuration_icon());
  setModal(false);
  resize(600, 700);

  auto* layout = new QVBoxLayout(this);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  layout->addWidget(scroll_, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Close carries the reject role, so its click arrives as rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(buttons);
}

void SystemConfigurationDialog::populate(const AppConfig& config) {
  auto* page = new QWidget();
  page->setObjectName("systemConfigurationPage");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(12);

  auto* intro =
      new QLabel("Default folders, plot parameters, and the Fusion colors currently in use.", page);
  intro->setWordWrap(true);
  layout->addWidget(intro);

  QFormLayout* form = nullptr;
  layout->addWidget(group("Folders", page, form));
  form->addRow("Signal files", value_label(canonicalize_folder(config.signals_dir), page));
  form->addRow("Configuration files",
               value_label(canonicalize_folder(config.configuration_dir), page));
  form->addRow("Plot images (SVG / PNG / JPG)",
               value_label(canonicalize_folder(config.images_dir), page));

  layout->addWidget(group("Default parameters", page, form));
  // Captures form by reference, so rows go to whichever group was made last; it is used only while
  // that is "Default parameters".
  const auto row = [&](const QString& label, const QString& text) {
    form->addRow(label, value_label(text, page));
  };
  const auto continuous = [](bool discrete) { return discrete ? "Discrete" : "Continuous"; };
  row("Window length N", QString::number(config.n));
  // Only %1 is a place marker and the lone percent sign stays, so a value of 25 reads "25 % of N".
  row("Advance", QString("%1 % of N").arg(config.advance_percent));
  row("Sliding speed", QString("%1 hops/s").arg(config.slide_hops_per_s));
  row("Gain step", QString("%1 %").arg(config.gain_percent));
  row("Auto range", _on_off(config.auto_range));
  row("Layout", config.overlay ? "Overlay" : "Stacked");
  row("Time axis", config.show_time ? "Elapsed time (s)" : "Sample index");
  row("Waveform", continuous(config.discrete_waveform));
  row("DFT display", continuous(config.discrete_dft));
  row("Frequency axis", frequency_axis_label(config.freq_axis));
  row("DFT window", dft_window_choice_label(config.dft_window));
  row("Grid", _on_off(config.grid));
  row("Grid opacity", QString::fromStdString(Travine::general_form(config.grid_alpha)));
  row("Pen width", QString::fromStdString(Travine::number_form(config.pen_width)));
  row("Marker size", QString::number(config.marker_size));
  row("Antialias", _on_off(config.antialias));
  row("Plot window size",
      QString::fromUtf8("%1 \u00d7 %2 px").arg(config.plot_width).arg(config.plot_height));
  row("Default .sig fs", QString::fromStdString(Travine::general_form(config.last_raw_fs)) + " Hz");
  row("Default .sig type", config.last_raw_dtype);

  // The chips wrap onto more rows where the page is too narrow for all sixteen side by side.
  auto* chips = new QWidget(page);
  auto* chips_layout = new FlowLayout(chips, 4);
  // At most sixteen chips are made and a shorter list gives fewer: 20 colours show chips 1 to 16,
  // 5 colours show 1 to 5.
  const int count = std::min<int>(16, static_cast<int>(config.trace_colors.size()));
  for (int k = 0; k < count; ++k) {
    chips_layout->addWidget(_color_chip(config.trace_colors[k], QString::number(k + 1)));
  }
  form->addRow("Trace colors", chips);

  layout->addWidget(group("System colors", page, form));
  // Merged first so that a token left out of the configuration still shows its default.
  const ColorMap colors = merge_colors(config.system_colors);
  for (const auto& [token, label] : _SYSTEM_COLOR_FIELDS()) {
    form->addRow(label, _color_row(color_of(colors, token)));
  }
  layout->addStretch(1);

  // Setting a new widget makes the scroll area delete its current one at once, so the old page is
  // taken out first and deleted later from the event loop. On the first call there is no old page
  // and the pointer is null.
  QWidget* old = scroll_->takeWidget();
  scroll_->setWidget(page);
  page_ = page;
  if (old != nullptr) old->deleteLater();
}

}  // namespace kestrion
