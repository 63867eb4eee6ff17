#pragma once
// The vertical-range controls of a plot window's toolbar: Auto range, the gain step buttons and
// field, and the manual "value min" / "value max" fields, with the base range the gain step is
// measured against. The window decides when to seed and apply; this class knows how.

#include <QObject>
#include <vector>

#include "app/plot/navigation/vertical_range.h"

class QDoubleSpinBox;
class QSpinBox;
class QToolButton;
class QWidget;

namespace kestrion {

struct AppConfig;
class PlotWidget;
class ToolbarFlow;

class RangeControls : public QObject {
  Q_OBJECT

 public:
  RangeControls(const AppConfig& config, QWidget* parent);

  // Adds the controls to a toolbar's flow, left to right.
  void add_to(ToolbarFlow* flow);

  QToolButton* auto_button = nullptr;
  QToolButton* plus_button = nullptr;
  QToolButton* minus_button = nullptr;
  QSpinBox* gain_field = nullptr;
  QDoubleSpinBox* min_field = nullptr;
  QDoubleSpinBox* max_field = nullptr;

  bool auto_range() const;
  void set_auto_range_silently(bool on);
  // Enables the manual fields, the gain field and the step buttons.
  void set_manual_enabled(bool enabled);

  nav::YRange fields() const;
  void set_fields_silently(nav::YRange range);
  nav::YRange base() const { return base_; }
  void set_base(nav::YRange base) { base_ = base; }

  // Fields and base range from the samples shown.
  void seed(const nav::RangeSeed& seed);
  // One gain step of the fields, then applied to `plots`. Nothing while Auto range is on.
  void nudge(int direction, const std::vector<PlotWidget*>& plots);
  // The manual range on `plots` (max <= min first becomes min + 1). Nothing while automatic.
  void apply(const std::vector<PlotWidget*>& plots);

 signals:
  void auto_toggled(bool checked);
  void nudge_requested(int direction);
  void fields_edited();

 private:
  QWidget* gain_group_ = nullptr;
  nav::YRange base_;
};

}  // namespace kestrion
