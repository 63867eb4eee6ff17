/*
 * Lets the user enter one sampling frequency and one sample type in a modal form prefilled from
 * the constructor's arguments. The widgets hold the only copy of the input, so values() reads them
 * directly and returns their present contents even after Cancel; callers need to check the
 * dialog's result first.
 */
#include "app/dialogs/raw_signal_params_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/config/wheel_focus.h"

namespace kestrion {

RawSignalParamsDialog::RawSignalParamsDialog(QWidget* parent, double fs, const QString& dtype,
                                             int file_count)
    : QDialog(parent) {
  setWindowTitle("Raw Signal Parameters");
  setModal(true);
  setMinimumWidth(380);

  message_ = new QLabel(QString("Raw .sig %1 require a sampling frequency and sample type.")
                            .arg(file_count == 1 ? "file" : "files"),
                        this);
  message_->setWordWrap(true);

  fs_spin_ = new QDoubleSpinBox(this);
  // The minimum equals the last of the six decimals, so the frequency handed back cannot be zero
  // or negative.
  fs_spin_->setRange(0.000001, 1e12);
  fs_spin_->setDecimals(6);
  fs_spin_->setSuffix(" Hz");
  fs_spin_->setAccelerated(true);
  fs_spin_->setValue(fs > 0 ? fs : 1000.0);

  dtype_combo_ = new QComboBox(this);
  dtype_combo_->addItem("int16  (fixed-point)", "int16");
  dtype_combo_->addItem("float32  (floating-point)", "float32");
  // Matches the stored data, not the visible label. "INT16" is lowered and selects int16, while an
  // unknown type gives -1 and falls back to the first entry.
  const int index = dtype_combo_->findData(dtype.toLower());
  dtype_combo_->setCurrentIndex(index >= 0 ? index : 0);

  auto* form = new QFormLayout;
  form->addRow("Sampling frequency (fs)", fs_spin_);
  form->addRow("Sample type", dtype_combo_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(message_);
  layout->addLayout(form);
  layout->addWidget(buttons);
  fields_take_wheel_only_when_focused(this);
}

std::pair<double, QString> RawSignalParamsDialog::values() const {
  return {fs_spin_->value(), dtype_combo_->currentData().toString()};
}

}  // namespace kestrion
