// MAT-files (classic and v7.3): a dump with structs and cells nested.

#include "file_formats.h"

namespace travine_cli {

FormatHandler mat_format() {
  FormatHandler h(Travine::SignalFormat::mat);
  h.add_options = [](CLI::App*, ReadOptions&) {};
  h.dump = [](const Travine::SignalRecord& record, DumpWriter& writer) {
    const auto& item = std::get<Travine::MatFile>(record);
    writer.begin(item.path, "MatFile");
    for (const auto& [name, value] : item.variables) writer.entry(name, value);
    writer.end();
  };
  h.vectors = [](const Travine::SignalRecord& record) {
    return std::get<Travine::MatFile>(record).array_variables();
  };
  return h;
}

}  // namespace travine_cli
