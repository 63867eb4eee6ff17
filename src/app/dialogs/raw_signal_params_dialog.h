#pragma once

#include <QDialog>
#include <QString>
#include <utility>

class QComboBox;
class QDoubleSpinBox;
class QLabel;

namespace kestrion {

// Asks for the sampling frequency and sample type shared by the raw .sig files of one Open.
class RawSignalParamsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit RawSignalParamsDialog(QWidget* parent = nullptr, double fs = 1000.0,
                                 const QString& dtype = "int16", int file_count = 1);

  // (sampling frequency in Hz, "int16" or "float32").
  std::pair<double, QString> values() const;

  QLabel* message_label() const { return message_; }
  QDoubleSpinBox* fs_spin() const { return fs_spin_; }
  QComboBox* dtype_combo() const { return dtype_combo_; }

 private:
  QLabel* message_;
  QDoubleSpinBox* fs_spin_;
  QComboBox* dtype_combo_;
};

}  // namespace kestrion
