#pragma once
// The save cluster at the right end of a plot window's toolbar: the camera button that starts an
// export and the tumbler that holds the chosen image format.

#include <functional>

class QWidget;

namespace kestrion {

class FormatTumbler;

struct SaveCluster {
  QWidget* cluster = nullptr;        // "plotSaveCluster", for the toolbar
  FormatTumbler* tumbler = nullptr;  // read when saving
};

// Builds the cluster as a child of `parent`; a click on the camera calls `on_save`.
SaveCluster make_save_cluster(QWidget* parent, std::function<void()> on_save);

}  // namespace kestrion
