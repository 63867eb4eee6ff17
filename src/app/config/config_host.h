#pragma once
// What the configuration code needs from the main window, without depending on it: the live
// configuration record and the paths of the open files.

#include <QStringList>

namespace kestrion {

struct AppConfig;

class ConfigHost {
 public:
  virtual ~ConfigHost() = default;
  virtual AppConfig& live_config() = 0;
  // Paths of the files in the file buffer, in buffer order.
  virtual QStringList open_file_paths() const = 0;
};

}  // namespace kestrion
