// MAT-files (classic and v7.3): the printed summary, and a dump with structs and cells nested.

#include "file_formats.h"
#include "travine/mat/mat_file.h"

namespace travine_cli {

FormatHandler mat_format() {
  FormatHandler h;
  h.name = "mat";
  h.extensions = {".mat"};
  h.add_options = [](CLI::App*, ReadOptions&) {};
  h.summary = [](const ReadOptions& options, std::ostream& out) {
    Travine::print_mat_summary(Travine::read_mat_file(options.path, false), true, 8, out);
  };
  h.dump = [](const ReadOptions& options, DumpWriter& writer) {
    const Travine::MatFile item = Travine::read_mat_file(options.path, false);
    writer.begin(item.path, "MatFile");
    for (const auto& [name, value] : item.variables) writer.entry(name, value);
    writer.end();
  };
  h.vectors = [](const ReadOptions& options) {
    return Travine::read_mat_file(options.path, false).array_variables();
  };
  return h;
}

}  // namespace travine_cli
