/*
 * Finds the resources folder by trying the installed layout, then a folder beside the executable,
 * then a compiled-in path, afresh on each call and without checking that a requested file exists.
 */
#include "app/resources/resource_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kestrion {

QString resource_dir() {
  const QString exe_dir = QCoreApplication::applicationDirPath();
  const QStringList candidates = {
      QDir(exe_dir).filePath("../share/kestrion/resources"),
      QDir(exe_dir).filePath("resources"),
      QStringLiteral(KESTRION_SOURCE_RESOURCES),
  };
  for (const QString& dir : candidates) {
    if (QFileInfo(dir).isDir()) return QDir::cleanPath(dir);
  }
  return QDir::cleanPath(candidates.front());
}

QString resource_path(const QString& relative) { return QDir(resource_dir()).filePath(relative); }

}  // namespace kestrion
