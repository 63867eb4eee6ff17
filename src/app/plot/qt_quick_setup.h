#pragma once
// Qt Quick content inside widgets (the export format selector) renders in software, which works
// on every machine, with or without a GPU.

namespace kestrion {

// Selects Qt Quick's software scene graph; a failure is ignored. Called at start and before each
// Qt Quick view is built.
void configure_qt_quick_for_widgets();

}  // namespace kestrion
