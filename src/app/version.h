#pragma once
// The version text the application package publishes; the help and about documents show it. It
// comes from the project's version in the top-level CMakeLists.txt.

#include <QString>

namespace kestrion {

inline const QString PACKAGE_VERSION = QStringLiteral(KESTRION_VERSION_TEXT);

}  // namespace kestrion
