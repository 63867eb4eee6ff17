#pragma once
// The System configuration view: folders, plot defaults and the colours in use, read only.

#include <QDialog>
#include <QString>

#include "app/config/app_config.h"

class QLabel;
class QScrollArea;
class QWidget;

namespace kestrion {

// "On" or "Off".
QString _on_off(bool value);
// A 28 × 20 swatch of the colour, optionally labelled, with the colour's name as tooltip.
QLabel* _color_chip(const QString& hex_color, const QString& label = {});
// A chip followed by the colour's selectable name.
QWidget* _color_row(const QString& hex_color);

class SystemConfigurationDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SystemConfigurationDialog(QWidget* parent = nullptr);

  // Replaces the shown page with one built from `config`.
  void populate(const AppConfig& config);
  // The page currently shown (object name "systemConfigurationPage").
  QWidget* page() const { return page_; }

 private:
  QScrollArea* scroll_ = nullptr;
  QWidget* page_ = nullptr;
};

}  // namespace kestrion
