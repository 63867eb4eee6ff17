#pragma once

#include <QStringList>

namespace kestrion {

// The files named on the command line: every argument after the program name that Qt did not
// take as one of its own options.
QStringList _files_to_open(const QStringList& arguments);

// Starts the application: creates (or reuses) the Qt application object, names it, builds and
// shows the main window, opens the files named on the command line and runs the event loop;
// returns the loop's result.
int run(int argc, char** argv);

}  // namespace kestrion
