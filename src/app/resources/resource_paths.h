#pragma once
// Where the application's data files (icons, help and about documents, QML) are found at run
// time: the `resources` folder of the source tree for a build-tree executable, or
// `../share/kestrion/resources` beside an installed one.

#include <QString>

namespace kestrion {

// The resources folder; an existing folder when one is found, else the installed location.
QString resource_dir();
// A file or folder inside the resources folder, e.g. resource_path("icons/open_file.svg").
QString resource_path(const QString& relative);

}  // namespace kestrion
