#pragma once
// The Parameter configuration dialog: the three folders and every plot default of the
// configuration record.

#include <QColor>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "app/config/app_config.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kestrion {

class ParameterConfigurationDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int TRACE_BUTTONS = 16;

  ParameterConfigurationDialog(QWidget* parent, const AppConfig& config);

  // Writes every value of the dialog into `config`.
  void apply_to(AppConfig& config) const;
  // Shows the default record in every widget, folders included; nothing is written until OK.
  void restore_defaults() { _load(AppConfig{}); }

  // The trace colours as shown (always 16).
  QStringList trace_colors() const { return trace_colors_; }
  QPushButton* trace_button(int k) const { return trace_buttons_.value(k); }

 protected:
  // Asks the user for a colour or a folder; absent when cancelled.
  virtual std::optional<QColor> choose_color(const QColor& initial, const QString& title);
  virtual std::optional<QString> choose_folder(const QString& start);

 private:
  QLineEdit* folder_row(QFormLayout* form, const QString& label, const QString& name,
                        const QString& tooltip);
  void _load(const AppConfig& config);
  void pick_trace_color(int k);
  void paint_trace_button(int k);

  QLineEdit* signals_edit_ = nullptr;
  QLineEdit* configuration_edit_ = nullptr;
  QLineEdit* images_edit_ = nullptr;
  QSpinBox* n_spin_ = nullptr;
  QSpinBox* advance_spin_ = nullptr;
  QSpinBox* slide_spin_ = nullptr;
  QSpinBox* gain_spin_ = nullptr;
  QCheckBox* auto_range_check_ = nullptr;
  QComboBox* layout_combo_ = nullptr;
  QComboBox* time_axis_combo_ = nullptr;
  QComboBox* waveform_combo_ = nullptr;
  QComboBox* dft_display_combo_ = nullptr;
  QComboBox* freq_axis_combo_ = nullptr;
  QComboBox* window_combo_ = nullptr;
  QCheckBox* grid_check_ = nullptr;
  QDoubleSpinBox* grid_alpha_spin_ = nullptr;
  QDoubleSpinBox* pen_width_spin_ = nullptr;
  QSpinBox* marker_spin_ = nullptr;
  QCheckBox* antialias_check_ = nullptr;
  QSpinBox* width_spin_ = nullptr;
  QSpinBox* height_spin_ = nullptr;
  QDoubleSpinBox* fs_spin_ = nullptr;
  QComboBox* dtype_combo_ = nullptr;
  QList<QPushButton*> trace_buttons_;
  QStringList trace_colors_;
};

// Selects the item whose data equals `value`, or the first item.
void _set_combo_data(QComboBox* combo, const QVariant& value);

}  // namespace kestrion
