#pragma once
// The version text the application package publishes; the help and about documents show it.

#include <QString>

namespace kestrion {

inline const QString PACKAGE_VERSION = QStringLiteral("1.00");

}  // namespace kestrion
