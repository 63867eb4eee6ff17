#pragma once
// The repeating timer that slides a plot window's analysis window, at a number of hops per second.

#include <QTimer>

namespace kestrion {

class SlideTimer : public QTimer {
  Q_OBJECT

 public:
  explicit SlideTimer(QObject* parent = nullptr);
  // Interval max(5, 1000 / hops) ms, ties to even; a running timer keeps running at the new pace.
  void set_hops_per_second(int hops);
};

}  // namespace kestrion
