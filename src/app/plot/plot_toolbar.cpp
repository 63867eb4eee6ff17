/*
 * Builds a plot window's toolbar and carries out what its stepping controls do. new_plot_toolbar
 * makes the bar with a flow inside, add_stepping_controls fills the flow and records the widgets
 * in a SteppingControls, and the remaining functions read those widgets whenever they are called.
 * The fields themselves therefore hold the current speed and advance; the configuration gives only
 * their first values.
 */
#include "app/plot/plot_toolbar.h"

#include <QLabel>
#include <QMainWindow>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "app/config/app_config.h"
#include "app/icons/icons.h"
#include "app/plot/navigation/window_navigation.h"
#include "app/plot/slide_timer.h"
#include "app/plot/toolbar_flow.h"

namespace kestrion {

PlotToolbar new_plot_toolbar(QMainWindow* window) {
  PlotToolbar t;
  t.bar = new QToolBar(QObject::tr("Plot controls"), window);
  t.bar->setMovable(false);
  t.bar->setFloatable(false);
  t.bar->setIconSize(QSize(TOOLBAR_ICON_SIZE, TOOLBAR_ICON_SIZE));
  window->addToolBar(Qt::TopToolBarArea, t.bar);
  t.flow = new ToolbarFlow(t.bar);
  // The flow is the one widget put into the bar here; controls are added to the flow, which does
  // the wrapping.
  t.bar->addWidget(t.flow);
  return t;
}

QLabel* toolbar_label(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  // Minimum makes the size hint the least width, so a layout does not squeeze the text.
  l->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  return l;
}

QToolButton* text_button(const QString& text, const QString& tip, QWidget* parent, bool checkable) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(tip);
  b->setCheckable(checkable);
  return b;
}

QToolButton* icon_button(const QIcon& icon, const char* name, const QString& tip, QWidget* parent,
                         bool checkable, bool checked) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setIcon(icon);
  b->setIconSize(QSize(TOOLBAR_ICON_SIZE, TOOLBAR_ICON_SIZE));
  b->setToolTip(tip);
  // This must come before setChecked, which does nothing on a button that is not checkable.
  b->setCheckable(checkable);
  b->setChecked(checked);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// The padding the style sheet gives a toolbar field's text, each side.
constexpr int FIELD_TEXT_PADDING_PX = 6;

QSpinBox* int_field(int lo, int hi, std::int64_t value, const QString& suffix, const QString& tip,
                    QWidget* parent) {
  auto* f = new QSpinBox(parent);
  // The range is set before the value because setValue clamps to it: under the default upper limit
  // of 99, a value of 200 would be cut.
  f->setRange(lo, hi);
  f->setSuffix(suffix);
  f->setValue(static_cast<int>(value));
  f->setToolTip(tip);
  // Wide enough for its widest value in the toolbar's font. The window's style sheet sets every
  // field's minimum width when it polishes the field, so the width goes into a sheet of the
  // field's own, which comes after it ("200 hops/s" was cut to "200 hop").
  f->ensurePolished();
  QStyleOptionSpinBox option;
  option.initFrom(f);
  const int buttons =
      f->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, f).width();
  const QFontMetrics metrics = f->fontMetrics();
  // Both ends are measured because the low one can be the longer text, as with -100 and 5.
  const int widest = std::max(metrics.horizontalAdvance(QString::number(hi) + suffix),
                              metrics.horizontalAdvance(QString::number(lo) + suffix));
  // For a text of 60 pixels and buttons of 16 this gives 60 + 16 + 2 * 6 = 88.
  const int needed = widest + buttons + 2 * FIELD_TEXT_PADDING_PX;
  if (needed > f->minimumWidth()) f->setStyleSheet(QStringLiteral("min-width: %1px;").arg(needed));
  return f;
}

void add_stepping_controls(ToolbarFlow* flow, const AppConfig& config, const QString& advance_tip,
                           SteppingControls& c) {
  c.sliding_button = text_button(QObject::tr("Sliding"),
                                 QObject::tr("Toggle sliding window (off = static)"), flow, true);
  flow->add(c.sliding_button);
  // The order of the calls is the order of the controls on the bar.
  c.speed_field = int_field(1, 200, config.slide_hops_per_s, QStringLiteral(" hops/s"),
                            QObject::tr("Sliding speed: window hops per second"), flow);
  flow->add_labelled(toolbar_label(QObject::tr("Speed"), flow), c.speed_field);
  flow->add_separator();

  c.advance_field =
      int_field(1, 100, config.advance_percent, QStringLiteral(" %"), advance_tip, flow);
  flow->add_labelled(toolbar_label(QObject::tr("Advance"), flow), c.advance_field);
  c.previous_button = text_button(QStringLiteral("◀"), QObject::tr("Previous window"), flow);
  c.next_button = text_button(QStringLiteral("▶"), QObject::tr("Next window"), flow);
  flow->add(c.previous_button);
  flow->add(c.next_button);
  flow->add_separator();
}

std::int64_t stepping_hop(const SteppingControls& c, std::int64_t n) {
  return nav::hop_samples(n, c.advance_field ? c.advance_field->value() : 1);
}

std::optional<std::int64_t> step_forward_start(const SteppingControls& c, std::int64_t start,
                                               std::int64_t n, std::int64_t max_len) {
  const std::optional<std::int64_t> next = nav::step_forward(start, stepping_hop(c, n), max_len);
  // Unchecking emits the button's toggled signal only if it was checked, so a single step at the
  // end of the data changes nothing here.
  if (!next && c.sliding_button) c.sliding_button->setChecked(false);
  return next;
}

// Unlike the two functions above, this one uses the widgets without a null check, so
// add_stepping_controls must have run.
void set_sliding(const SteppingControls& c, SlideTimer* timer, bool on) {
  c.previous_button->setEnabled(!on);
  c.next_button->setEnabled(!on);
  if (on) {
    // The pace is set before the start, so the slide begins with the field's current value.
    update_slide_interval(c, timer);
    timer->start();
  } else {
    timer->stop();
  }
}

void update_slide_interval(const SteppingControls& c, SlideTimer* timer) {
  timer->set_hops_per_second(c.speed_field->value());
}

}  // namespace kestrion
