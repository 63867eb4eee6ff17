// The application's configuration file: UTF-8 and JSON checks, both layouts, coercion and cleaning.

#include <QString>
#include <cstddef>
#include <cstdint>

#include "app/config/app_config.h"
#include "fuzz_input_file.h"
#include "travine/core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kestrion_fuzz::FuzzInputFile file("config", "json");
  const QString path = QString::fromStdString(file.write(data, size).string());
  try {
    const kestrion::AppConfig config = kestrion::AppConfig::load(path);
    (void)kestrion::configuration_file_text(config);
  } catch (const Travine::TravineError&) {
  }
  return 0;
}
