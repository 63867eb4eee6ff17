/*
 * Builds a form for the folders and plot defaults, fills it from a configuration record and writes
 * the edited values back on request. The constructor creates the widgets and then calls _load;
 * restore_defaults runs the same _load again with a default record. The record passed in is not
 * kept, so edits reach a record only through apply_to. The widgets hold the values being edited,
 * except for the trace colours, which live in trace_colors_ while the buttons merely show them.
 * Changing a colour therefore means updating the list first and repainting the button after it.
 */
#include "app/config/parameter_configuration_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "app/config/color_swatch.h"
#include "app/config/wheel_focus.h"
#include "app/config/window_choices.h"
#include "app/icons/icons.h"

namespace kestrion {

namespace {

// The style sheet in paint_trace_button is sized to match this height, so change the two together.
const QSize TRACE_BUTTON_SIZE(36, 24);

QSpinBox* int_spin(QWidget* parent, const QString& name, int low, int high,
                   const QString& suffix = {}) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(low, high);
  spin->setSuffix(suffix);
  return spin;
}

QDoubleSpinBox* real_spin(QWidget* parent, const QString& name, double low, double high,
                          double step, int decimals, const QString& suffix = {}) {
  auto* spin = new QDoubleSpinBox(parent);
  spin->setObjectName(name);
  spin->setDecimals(decimals);  // before the range: the range is rounded to the decimals
  spin->setRange(low, high);
  spin->setSingleStep(step);
  spin->setSuffix(suffix);
  return spin;
}

QComboBox* combo(QWidget* parent, const QString& name,
                 const std::vector<std::pair<QString, QVariant>>& items) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  for (const auto& [text, data] : items) box->addItem(text, data);
  return box;
}

QCheckBox* check(QWidget* parent, const QString& name) {
  auto* box = new QCheckBox("On", parent);
  box->setObjectName(name);
  return box;
}

// The record's integer, clamped to the spin box's range before it reaches an int.
void set_spin(QSpinBox* spin, std::int64_t value) {
  // Clamping happens in 64 bits, before the cast, because a large value could change when narrowed
  // to int. With the 2 to 50000000 range of N, a stored 100000000 shows as 50000000 and a stored 0
  // shows as 2.
  spin->setValue(
      static_cast<int>(std::clamp<std::int64_t>(value, spin->minimum(), spin->maximum())));
}

}  // namespace

// findData gives -1 when no item matches. Falling back to item 0 means an unknown stored value is
// shown as the first choice, and apply_to then writes that choice back.
void _set_combo_data(QComboBox* combo, const QVariant& value) {
  const int index = combo->findData(value);
  combo->setCurrentIndex(index >= 0 ? index : 0);
}

// Widgets are created under their group box, row or page, so Qt's parent ownership frees them with
// the dialog and the member pointers never need deleting. The object names give each field a
// stable handle for lookups with findChild.
ParameterConfigurationDialog::ParameterConfigurationDialog(QWidget* parent, const AppConfig& config)
    : QDialog(parent) {
  setWindowTitle("Parameter configuration");
  setWindowIcon(app_parameters_icon());
  setModal(true);
  setMinimumWidth(560);
  resize(600, 700);

  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(
      QString::fromUtf8("Folder paths default to the Kestrion application directory. Plot "
                        "values below are used when a new plot window opens. Save "
                        "Configuration to keep everything in a file. Time\u2013frequency "
                        "plots round N to the nearest power of 2."),
      this);
  intro->setWordWrap(true);
  layout->addWidget(intro);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the page follow the width of the scroll area, so the form stretches with the dialog.
  scroll->setWidgetResizable(true);
  auto* page = new QWidget(scroll);
  auto* page_layout = new QVBoxLayout(page);
  page_layout->setContentsMargins(0, 0, 0, 0);

  auto* folders = new QGroupBox("Folders", page);
  auto* folder_form = new QFormLayout(folders);
  folder_form->setSpacing(6);
  signals_edit_ = folder_row(folder_form, "Signal files", "signalsDirEdit",
                             "Folder where signal files are stored");
  configuration_edit_ = folder_row(folder_form, "Configuration files", "configurationDirEdit",
                                   "Folder for Read / Save Configuration JSON files");
  images_edit_ = folder_row(folder_form, "Plot images (SVG / PNG / JPG)", "imagesDirEdit",
                            "Folder for saved plot images");
  page_layout->addWidget(folders);

  auto* defaults = new QGroupBox("Default parameters", page);
  auto* form = new QFormLayout(defaults);
  form->setSpacing(6);

  n_spin_ = int_spin(defaults, "nSpin", 2, 50000000);
  n_spin_->setToolTip("Window length in samples");
  form->addRow("Window length N", n_spin_);
  advance_spin_ = int_spin(defaults, "advanceSpin", 1, 100, " %");
  form->addRow("Advance", advance_spin_);
  slide_spin_ = int_spin(defaults, "slideSpin", 1, 200, " hops/s");
  form->addRow("Sliding speed", slide_spin_);
  gain_spin_ = int_spin(defaults, "gainSpin", 1, 1000, " %");
  form->addRow("Gain step", gain_spin_);
  auto_range_check_ = check(defaults, "autoRangeCheck");
  form->addRow("Auto range", auto_range_check_);
  // The two-way choices carry a bool as item data. _load selects by that data and apply_to reads
  // it back with toBool, so labels can be reworded or reordered without changing what is stored.
  // The first item is also the fallback of _set_combo_data.
  layout_combo_ = combo(defaults, "layoutCombo", {{"Stacked", false}, {"Overlay", true}});
  form->addRow("Layout", layout_combo_);
  time_axis_combo_ =
      combo(defaults, "timeAxisCombo", {{"Sample index", false}, {"Elapsed time (s)", true}});
  form->addRow("Time axis", time_axis_combo_);
  waveform_combo_ = combo(defaults, "waveformCombo", {{"Continuous", false}, {"Discrete", true}});
  form->addRow("Waveform", waveform_combo_);
  dft_display_combo_ =
      combo(defaults, "dftDisplayCombo", {{"Continuous", false}, {"Discrete", true}});
  form->addRow("DFT display", dft_display_combo_);
  // The item data is the text stored in freq_axis, so it has to stay equal to the accepted axis
  // names; only the label is free to change.
  freq_axis_combo_ = combo(defaults, "freqAxisCombo",
                           {{"Hz", QString("hz")},
                            {"Coefficient index", QString("index")},
                            {"Normalized frequency", QString("normalized")}});
  form->addRow("Frequency axis", freq_axis_combo_);
  window_combo_ = new QComboBox(defaults);
  window_combo_->setObjectName("windowCombo");
  // Each choice pairs the stored name with its label, the reverse of the order combo() takes,
  // which is why this box is filled by hand.
  for (const auto& [kind, label] : dft_window_choices()) window_combo_->addItem(label, kind);
  form->addRow("DFT window", window_combo_);
  grid_check_ = check(defaults, "gridCheck");
  form->addRow("Grid", grid_check_);
  grid_alpha_spin_ = real_spin(defaults, "gridAlphaSpin", 0.05, 1.0, 0.05, 2);
  form->addRow("Grid opacity", grid_alpha_spin_);
  pen_width_spin_ = real_spin(defaults, "penWidthSpin", 0.5, 12.0, 0.5, 1);
  form->addRow("Pen width", pen_width_spin_);
  marker_spin_ = int_spin(defaults, "markerSpin", 2, 24);
  form->addRow("Marker size", marker_spin_);
  antialias_check_ = check(defaults, "antialiasCheck");
  form->addRow("Antialias", antialias_check_);

  // A form row takes one field widget, so both spin boxes and the sign between them share a
  // container. Its zero margins keep it in line with the other fields.
  auto* size_row = new QWidget(defaults);
  auto* size_layout = new QHBoxLayout(size_row);
  size_layout->setContentsMargins(0, 0, 0, 0);
  width_spin_ = int_spin(size_row, "plotWidthSpin", 400, 8000, " px");
  height_spin_ = int_spin(size_row, "plotHeightSpin", 240, 4000, " px");
  size_layout->addWidget(width_spin_);
  size_layout->addWidget(new QLabel(QString::fromUtf8("\u00d7"), size_row));
  size_layout->addWidget(height_spin_);
  size_layout->addStretch(1);
  form->addRow("Plot window size", size_row);

  // Six decimals are what lets the lower bound of 1e-06 survive; with fewer, rounding the range
  // would turn it into 0.
  fs_spin_ = real_spin(defaults, "rawFsSpin", 1e-06, 1e12, 1.0, 6, " Hz");
  // Holding an arrow speeds up the stepping, which helps in a range this wide with a step of only
  // 1 Hz.
  fs_spin_->setAccelerated(true);
  form->addRow("Default .sig fs", fs_spin_);
  dtype_combo_ = combo(defaults, "rawDtypeCombo",
                       {{"int16  (fixed-point)", QString("int16")},
                        {"float32  (floating-point)", QString("float32")}});
  form->addRow("Default .sig type", dtype_combo_);

  auto* traces = new QWidget(defaults);
  auto* grid = new QGridLayout(traces);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(4);
  for (int k = 0; k < TRACE_BUTTONS; ++k) {
    auto* button = new QPushButton(QString::number(k + 1), traces);
    button->setObjectName(QString("traceColorButton%1").arg(k + 1));
    button->setFixedSize(TRACE_BUTTON_SIZE);
    button->setCursor(Qt::PointingHandCursor);
    // k is captured by value, so each button keeps its own index after the loop ends. That index
    // is zero-based and shared by trace_buttons_ and trace_colors_, while captions and object
    // names count from 1.
    connect(button, &QPushButton::clicked, this, [this, k] { pick_trace_color(k); });
    // Eight buttons to a row: k = 7 goes to row 0, column 7, and k = 8, captioned 9, starts row 1
    // at column 0.
    grid->addWidget(button, k / 8, k % 8);
    trace_buttons_.append(button);
  }
  form->addRow("Trace colors", traces);
  page_layout->addWidget(defaults);

  scroll->setWidget(page);
  layout->addWidget(scroll, 1);
  // The wheel scrolls the page; a field's value changes by the wheel only once it is focused.
  fields_take_wheel_only_when_focused(page);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // The reset role emits neither accepted nor rejected, so the dialog stays open and the restored
  // values can still be edited or cancelled.
  QPushButton* restore = buttons->addButton("Restore defaults", QDialogButtonBox::ResetRole);
  connect(restore, &QPushButton::clicked, this, &ParameterConfigurationDialog::restore_defaults);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  // Must come last: _load writes to the fields without null checks and paints all the trace
  // buttons.
  _load(config);
}

// Builds one folder line, an edit with a Browse button, adds it to the form and returns the edit
// for the caller to keep. The button gets the edit's object name with "Browse" appended.
QLineEdit* ParameterConfigurationDialog::folder_row(QFormLayout* form, const QString& label,
                                                    const QString& name, const QString& tooltip) {
  auto* row = new QWidget(form->parentWidget());
  auto* row_layout = new QHBoxLayout(row);
  row_layout->setContentsMargins(0, 0, 0, 0);
  row_layout->setSpacing(6);
  auto* edit = new QLineEdit(row);
  edit->setObjectName(name);
  // An empty folder stands for the application directory, so the placeholder shows the path that
  // would be used.
  edit->setPlaceholderText(application_directory());
  edit->setToolTip(tooltip);
  auto* browse = new QPushButton(QString::fromUtf8("Browse\u2026"), row);
  browse->setObjectName(name + "Browse");
  browse->setCursor(Qt::PointingHandCursor);
  // The start folder is worked out at click time from the text then in the edit, so a path just
  // typed counts. Cancelling leaves the text as it was.
  connect(browse, &QPushButton::clicked, this, [this, edit] {
    if (auto folder = choose_folder(resolved_folder(edit->text()))) edit->setText(*folder);
  });
  row_layout->addWidget(edit, 1);
  row_layout->addWidget(browse);
  form->addRow(label, row);
  return edit;
}

// Copies a record into the fields, replacing whatever the user had entered. The fields may adjust
// a value to their range and decimals, so loading and then applying does not always give the same
// record: a pen width of 1.26 becomes 1.3, and a grid opacity of 0.01 becomes 0.05.
void ParameterConfigurationDialog::_load(const AppConfig& config) {
  signals_edit_->setText(canonicalize_folder(config.signals_dir));
  configuration_edit_->setText(canonicalize_folder(config.configuration_dir));
  images_edit_->setText(canonicalize_folder(config.images_dir));

  set_spin(n_spin_, config.n);
  set_spin(advance_spin_, config.advance_percent);
  set_spin(slide_spin_, config.slide_hops_per_s);
  set_spin(gain_spin_, config.gain_percent);
  auto_range_check_->setChecked(config.auto_range);
  _set_combo_data(layout_combo_, config.overlay);
  _set_combo_data(time_axis_combo_, config.show_time);
  _set_combo_data(waveform_combo_, config.discrete_waveform);
  _set_combo_data(dft_display_combo_, config.discrete_dft);
  _set_combo_data(freq_axis_combo_, config.freq_axis);
  _set_combo_data(window_combo_, config.dft_window);
  grid_check_->setChecked(config.grid);
  grid_alpha_spin_->setValue(config.grid_alpha);
  pen_width_spin_->setValue(config.pen_width);
  set_spin(marker_spin_, config.marker_size);
  antialias_check_->setChecked(config.antialias);
  set_spin(width_spin_, config.plot_width);
  set_spin(height_spin_, config.plot_height);
  // Zero is treated as unset and shown as 1000 Hz; otherwise the spin box would raise it to its
  // minimum of 1e-06. Negative values are not caught here and do end at that minimum.
  fs_spin_->setValue(config.last_raw_fs == 0.0 ? 1000.0 : config.last_raw_fs);
  // The data comparison is case-sensitive, so "INT16" has to be lowered to match "int16".
  _set_combo_data(dtype_combo_, config.last_raw_dtype.toLower());

  const QStringList& defaults = DEFAULT_TRACE_COLORS();
  const QStringList source = config.trace_colors.isEmpty() ? defaults : config.trace_colors;
  // Needed because restoring defaults runs this again; without it the new colours would be
  // appended after the old ones and the buttons would keep showing the old.
  trace_colors_.clear();
  for (int k = 0; k < TRACE_BUTTONS; ++k) {
    // Brings the list to exactly TRACE_BUTTONS entries. A record with 3 colours keeps them for
    // traces 1 to 3 and takes the defaults for 4 to 16, each at its own position; colours past the
    // 16th are dropped.
    trace_colors_.append(k < source.size() ? source[k] : defaults.value(k));
  }
  for (int k = 0; k < TRACE_BUTTONS; ++k) paint_trace_button(k);
}

// Overwrites only the fields this dialog edits, so the caller's recent files, system colours and
// other entries keep their values. Folder texts are trimmed but not made canonical here, and an
// empty one stays empty.
void ParameterConfigurationDialog::apply_to(AppConfig& config) const {
  // currentData is invalid when no item is selected, as in an empty box; the fallback then keeps
  // an empty name out of the record.
  const auto text_of = [](const QComboBox* box, const QString& fallback) {
    const QVariant data = box->currentData();
    return data.isValid() ? data.toString() : fallback;
  };
  config.signals_dir = signals_edit_->text().trimmed();
  config.configuration_dir = configuration_edit_->text().trimmed();
  config.images_dir = images_edit_->text().trimmed();
  config.n = n_spin_->value();
  config.advance_percent = advance_spin_->value();
  config.slide_hops_per_s = slide_spin_->value();
  config.gain_percent = gain_spin_->value();
  config.auto_range = auto_range_check_->isChecked();
  config.overlay = layout_combo_->currentData().toBool();
  config.show_time = time_axis_combo_->currentData().toBool();
  config.discrete_waveform = waveform_combo_->currentData().toBool();
  config.discrete_dft = dft_display_combo_->currentData().toBool();
  config.freq_axis = text_of(freq_axis_combo_, "hz");
  config.dft_window = text_of(window_combo_, "rectangular");
  config.grid = grid_check_->isChecked();
  config.grid_alpha = grid_alpha_spin_->value();
  config.pen_width = pen_width_spin_->value();
  config.marker_size = marker_spin_->value();
  config.antialias = antialias_check_->isChecked();
  config.plot_width = width_spin_->value();
  config.plot_height = height_spin_->value();
  config.last_raw_fs = fs_spin_->value();
  config.last_raw_dtype = text_of(dtype_combo_, "int16");
  config.trace_colors = trace_colors_;
}

std::optional<QColor> ParameterConfigurationDialog::choose_color(const QColor& initial,
                                                                 const QString& title) {
  // QColorDialog reports a cancel as an invalid colour, which becomes an absent result here.
  const QColor chosen = QColorDialog::getColor(initial, this, title);
  if (!chosen.isValid()) return std::nullopt;
  return chosen;
}

std::optional<QString> ParameterConfigurationDialog::choose_folder(const QString& start) {
  const QString folder = QFileDialog::getExistingDirectory(this, "Choose folder", start);
  // An empty path is how QFileDialog reports a cancel.
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

// Expects k to be a valid index, since the assignment below uses operator[], which does not extend
// the list. Cancelling leaves both the list and the button unchanged.
void ParameterConfigurationDialog::pick_trace_color(int k) {
  const auto chosen = choose_color(QColor::fromString(trace_colors_.value(k)),
                                   QString("Trace color %1").arg(k + 1));
  if (!chosen) return;
  // name() gives "#rrggbb", the form the record stores, without any alpha.
  trace_colors_[k] = chosen->name();
  paint_trace_button(k);
}

// Shows the current trace_colors_ entry on its button, so the list must be updated before this
// runs. The heights add up to the fixed size: 22 px of content plus a 1 px border above and below
// make 24. The caption colour comes from swatch_contrast, which keeps the number readable on dark
// and light swatches.
void ParameterConfigurationDialog::paint_trace_button(int k) {
  const QString color = trace_colors_.value(k);
  trace_buttons_[k]->setStyleSheet(
      // The application sheet pads push buttons 12 px on each side, which would clip "16" in a
      // 36 px button, and makes them at least 28 px tall, which would overflow the 24 px rows of
      // the grid (the second row was cut); the swatches keep their fixed 36 x 24 box.
      QString("background-color: %1; color: %2;font-weight: 700; border: 1px solid #4d6a84; "
              "padding: 0px; min-height: 22px;")
          .arg(color_display_name(color), swatch_contrast(color)));
  // Polished under the application's sheet alone before this one, it may have grown taller.
  trace_buttons_[k]->resize(TRACE_BUTTON_SIZE);
}

}  // namespace kestrion
