#pragma once

namespace kestrion {

// Starts the application: creates (or reuses) the Qt application object, names it, builds and
// shows the main window and runs the event loop; returns the loop's result.
int run(int argc, char** argv);

}  // namespace kestrion
