#pragma once
// What the configuration code needs from the main window, without depending on it: the live
// configuration record, the paths of the open files and the Open dialog's filter text.

#include <QString>
#include <QStringList>

namespace kestrion {

struct AppConfig;

class ConfigHost {
 public:
  virtual ~ConfigHost() = default;
  virtual AppConfig& live_config() = 0;
  // Paths of the files in the file buffer, in buffer order.
  virtual QStringList open_file_paths() const = 0;
  // The Open Signal File dialog's filter text; a saved configuration records it.
  virtual QString open_file_filter() const = 0;
};

}  // namespace kestrion
