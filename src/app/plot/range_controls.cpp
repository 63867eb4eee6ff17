#include "app/plot/range_controls.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/config/app_config.h"
#include "app/plot/plot_toolbar.h"
#include "app/plot/plot_widget.h"
#include "app/plot/toolbar_flow.h"

namespace kestrion {
namespace {

// Room for the field's whole text: the range's extremes would make the size hint absurdly wide,
// and a crowded toolbar squeezes its fields to their minimum, so the minimum follows the text. It
// grows only, so the toolbar does not shift while the range is nudged.
class FieldTextFit : public QObject {
 public:
  explicit FieldTextFit(QDoubleSpinBox* field) : QObject(field), field_(field) {
    field->installEventFilter(this);
    // The editor's own signal: values set with the field's signals blocked change its text too.
    connect(field->findChild<QLineEdit*>(), &QLineEdit::textChanged, this, &FieldTextFit::fit);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The style sheet sets the font when the field is polished, after the first values.
    const QEvent::Type type = event->type();
    if (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::Polish) fit();
    return false;
  }

 private:
  void fit() {
    QStyleOptionSpinBox option;
    option.initFrom(field_);
    option.buttonSymbols = field_->buttonSymbols();
    option.frame = field_->hasFrame();
    const QFontMetrics metrics = field_->fontMetrics();
    const QSize text(metrics.horizontalAdvance(field_->text() + QLatin1Char(' ')),
                     metrics.height());
    const int wanted =
        field_->style()->sizeFromContents(QStyle::CT_SpinBox, &option, text, field_).width();
    if (wanted > field_->minimumWidth()) field_->setMinimumWidth(wanted);
  }
  QDoubleSpinBox* field_;
};

QDoubleSpinBox* manual_field(QWidget* parent) {
  auto* field = new QDoubleSpinBox(parent);
  field->setDecimals(6);
  field->setRange(-nav::MANUAL_RANGE_LIMIT, nav::MANUAL_RANGE_LIMIT);
  // A typed value counts when the edit is finished (Return, leaving the field): applied at every
  // keystroke, the max-above-min rule would rewrite the field under the typing ("5000" typed
  // over a min of 100 gave 100001). Arrows and the wheel still apply at once.
  field->setKeyboardTracking(false);
  field->setEnabled(false);
  new FieldTextFit(field);
  return field;
}

QToolButton* step_button(const QString& text, const char* name, const QString& tip,
                         QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(tip);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

RangeControls::RangeControls(const AppConfig& config, QWidget* parent) : QObject(parent) {
  auto_button = new QToolButton(parent);
  auto_button->setText(tr("Auto range"));
  auto_button->setCheckable(true);
  auto_button->setChecked(config.auto_range);
  auto_button->setToolTip(tr("Automatic vertical dynamic range"));

  gain_group_ = new QWidget(parent);
  auto* row = new QHBoxLayout(gain_group_);
  row->setContentsMargins(4, 0, 8, 0);
  row->setSpacing(6);
  auto* steps = new QVBoxLayout;
  steps->setContentsMargins(0, 0, 0, 0);
  steps->setSpacing(2);
  plus_button =
      step_button(QStringLiteral("+"), "plotGainPlusButton",
                  tr("Increase vertical dynamic range by the Gain percentage"), gain_group_);
  minus_button =
      step_button(QStringLiteral("-"), "plotGainMinusButton",
                  tr("Decrease vertical dynamic range by the Gain percentage"), gain_group_);
  steps->addWidget(plus_button);
  steps->addWidget(minus_button);
  row->addLayout(steps);
  row->addWidget(toolbar_label(tr("Gain"), gain_group_));
  gain_field = new QSpinBox(gain_group_);
  gain_field->setRange(1, 1000);
  gain_field->setSuffix(QStringLiteral(" %"));
  gain_field->setValue(static_cast<int>(config.gain_percent));
  gain_field->setToolTip(
      tr("Vertical range step as a percent of the signal's original dynamic range (default 20%)"));
  row->addWidget(gain_field);

  min_field = manual_field(parent);
  max_field = manual_field(parent);

  connect(auto_button, &QToolButton::toggled, this, &RangeControls::auto_toggled);
  connect(plus_button, &QToolButton::clicked, this, [this] { emit nudge_requested(+1); });
  connect(minus_button, &QToolButton::clicked, this, [this] { emit nudge_requested(-1); });
  connect(min_field, &QDoubleSpinBox::valueChanged, this, &RangeControls::fields_edited);
  connect(max_field, &QDoubleSpinBox::valueChanged, this, &RangeControls::fields_edited);
}

void RangeControls::add_to(ToolbarFlow* flow) {
  flow->add(auto_button);
  flow->add(gain_group_);
  flow->add_labelled(toolbar_label(tr("value min"), flow), min_field);
  flow->add_labelled(toolbar_label(tr("value max"), flow), max_field);
}

bool RangeControls::auto_range() const { return auto_button->isChecked(); }

void RangeControls::set_auto_range_silently(bool on) {
  const QSignalBlocker block(auto_button);
  auto_button->setChecked(on);
}

void RangeControls::set_manual_enabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{min_field, max_field, gain_field, plus_button,
                                                    minus_button}) {
    w->setEnabled(enabled);
  }
}

nav::YRange RangeControls::fields() const { return {min_field->value(), max_field->value()}; }

void RangeControls::set_fields_silently(nav::YRange range) {
  const QSignalBlocker block_min(min_field);
  const QSignalBlocker block_max(max_field);
  min_field->setValue(range.lo);
  max_field->setValue(range.hi);
}

void RangeControls::seed(const nav::RangeSeed& seed) {
  const nav::YRange range = seed.seeded();
  set_fields_silently(range);
  base_ = range;
}

void RangeControls::nudge(int direction, const std::vector<PlotWidget*>& plots) {
  if (auto_range()) return;
  const nav::YRange before = fields();
  const nav::YRange after = nav::nudged_range(before, base_, direction, gain_field->value());
  if (after == before) return;
  set_fields_silently(after);
  apply(plots);
}

void RangeControls::apply(const std::vector<PlotWidget*>& plots) {
  if (auto_range()) return;
  const nav::YRange shown = fields();
  const nav::YRange ordered = nav::ordered_manual_range(shown);
  if (ordered.hi != shown.hi) {
    const QSignalBlocker block(max_field);
    max_field->setValue(ordered.hi);
  }
  for (PlotWidget* plot : plots) {
    plot->set_y_range(ordered.lo, ordered.hi, /*padding=*/true);
  }
}

}  // namespace kestrion
