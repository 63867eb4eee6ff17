#pragma once
// What the plot-window tests share: a stand-in for the main window's configuration, channels
// made from sample vectors, and a mouse drag as the mouse makes it.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "app/config/app_config.h"
#include "app/config/config_host.h"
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

}  // namespace plot_test
