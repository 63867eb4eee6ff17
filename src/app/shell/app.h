#pragma once

#include <QStringList>

namespace kestrion {

// Whether the command line (program name first) asks for the version: "--version" before any
// "--", after which every argument is a file.
bool _asks_for_version(const QStringList& arguments);
// The files named on the command line: every argument after the program name that Qt did not
// take as one of its own options, less the first "--".
QStringList _files_to_open(const QStringList& arguments);

// Starts the application. "--version" prints "Kestrion {version}" and returns 0 without a
// window. Otherwise creates (or reuses) the Qt application object, names it, builds and shows
// the main window, opens the files named on the command line and runs the event loop; returns
// the loop's result.
int run(int argc, char** argv);

}  // namespace kestrion
