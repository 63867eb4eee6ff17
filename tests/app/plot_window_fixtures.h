#pragma once
// What the plot-window tests share: a stand-in for the main window's configuration, channels
// made from sample vectors, and a mouse drag as the mouse makes it.

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "app/config/app_config.h"
#include "app/config/config_host.h"
#include "app/plot/plot_widget.h"
#include "app/plot/toolbar_flow.h"
#include "app/signal_io/plot_channel.h"

namespace plot_test {

// The main window's part: the live configuration.
class FakeHost : public QWidget, public kestrion::ConfigHost {
 public:
  kestrion::AppConfig config;
  kestrion::AppConfig& live_config() override { return config; }
  QStringList open_file_paths() const override { return {}; }
  QString open_file_filter() const override { return {}; }
};

// A float64 channel "ch" of run.sig.
inline kestrion::PlotChannel channel(std::vector<double> samples, std::optional<double> fs = 1000.0,
                                     const std::string& name = "ch") {
  kestrion::PlotChannel c;
  c.path = "/data/run.sig";
  c.file_name = "run.sig";
  c.name = name;
  c.n_samples = static_cast<std::int64_t>(samples.size());
  c.dtype = "float64";
  c.array = Travine::Array::from_vector(std::move(samples));
  c.fs = fs;
  return c;
}

// Press, move in four steps, release.
inline void drag(QWidget* w, QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton) {
  auto send = [&](QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
  };
  send(QEvent::MouseButtonPress, from, button);
  for (int i = 1; i <= 4; ++i) send(QEvent::MouseMove, from + (to - from) * (i / 4.0), button);
  send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Empty when `window`, frame and all, lies within its screen's available area; else its size.
inline QString outside_the_screen(const QWidget* window) {
  const QRect available = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  if (available.contains(frame)) return {};
  return QStringLiteral("%1 x %2 at %3, %4 on %5 x %6 at %7, %8, at least %9 high")
      .arg(frame.width())
      .arg(frame.height())
      .arg(frame.x())
      .arg(frame.y())
      .arg(available.width())
      .arg(available.height())
      .arg(available.x())
      .arg(available.y())
      .arg(window->minimumSizeHint().height());
}

// Empty when `window` as laid out now shows everything: its status line, every control of its
// toolbar (none behind an overflow button, each label beside its field) and a data area in every
// plot; else what is wrong.
inline QString fits_and_shows_every_control(QMainWindow* window, const QToolBar* bar,
                                            const kestrion::ToolbarFlow* flow,
                                            const std::vector<kestrion::PlotWidget*>& plots) {
  QStringList problems;
  const QRect inside = window->rect();
  const auto place = [window](const QWidget* w) {
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
  };
  const QStatusBar* status = window->statusBar();
  if (!status->isVisible() || !inside.contains(place(status))) {
    problems << QStringLiteral("status line outside");
  }
  for (const QToolButton* b : bar->findChildren<QToolButton*>(
           QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly)) {
    if (b->isVisible()) problems << QStringLiteral("an overflow button");
  }
  for (int i = 0; i < flow->layout()->count(); ++i) {
    const QWidget* w = flow->layout()->itemAt(i)->widget();
    if (w == nullptr || w->isHidden()) continue;  // a spacer, a separator left out
    if (!w->isVisible() || !inside.contains(place(w))) {
      problems << QStringLiteral("control %1 outside").arg(i);
    }
  }
  // A label and the field after it in their group sit side by side on one line.
  for (const QLabel* label : flow->findChildren<QLabel*>()) {
    const QLayout* group = label->parentWidget()->layout();
    const int at = group ? group->indexOf(label) : -1;
    const QWidget* field =
        at >= 0 && at + 1 < group->count() ? group->itemAt(at + 1)->widget() : nullptr;
    if (field == nullptr || label->parentWidget() == flow) continue;
    const QRect l = place(label), f = place(field);
    if (std::abs(l.center().y() - f.center().y()) > 2 || l.right() >= f.left() ||
        f.left() - l.right() > 24) {
      problems << QStringLiteral("\"%1\" apart from its field").arg(label->text());
    }
  }
  for (std::size_t k = 0; k < plots.size(); ++k) {
    if (plots[k]->axisRect()->height() < 4 || !inside.contains(place(plots[k]))) {
      problems << QStringLiteral("plot %1 without a data area").arg(k);
    }
  }
  return problems.join(QStringLiteral("; "));
}

}  // namespace plot_test
