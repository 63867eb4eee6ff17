// Raw .sig files: the sampling frequency and sample type come from the command line.

#include "file_formats.h"
#include "travine/raw/raw_signal_file.h"

namespace travine_cli {

namespace {

Travine::RawSignalFile read(const ReadOptions& options) {
  if (!options.fs) throw UsageError{"--fs is required for .sig files"};
  return Travine::read_raw_signal_file(options.path, *options.fs, options.dtype, false);
}

}  // namespace

FormatHandler raw_signal_format() {
  FormatHandler h;
  h.name = "sig";
  h.extensions = {".sig"};
  h.add_options = [](CLI::App* cmd, ReadOptions& options) {
    cmd->add_option("--fs", options.fs, "Sampling frequency in hertz (required for .sig files)");
    cmd->add_option("--dtype", options.dtype, "Sample type of .sig files: int16 or float32")
        ->capture_default_str();
  };
  h.summary = [](const ReadOptions& options, std::ostream& out) {
    Travine::print_raw_signal_summary(read(options), out);
  };
  h.dump = [](const ReadOptions& options, DumpWriter& writer) {
    const Travine::RawSignalFile item = read(options);
    writer.begin(item.path, "RawSignalFile");
    writer.entry("signal", Travine::Value(item.signal));
    writer.entry("fs", Travine::Value(item.fs));
    writer.entry("dt", Travine::Value(item.dt()));
    writer.entry("T", Travine::Value(item.T()));
    writer.entry("dtype_name", Travine::Value(item.dtype_name));
    writer.end();
  };
  h.vectors = [](const ReadOptions& options) {
    Travine::VectorMap vectors;
    vectors.insert_or_assign("signal", read(options).signal);
    return vectors;
  };
  return h;
}

}  // namespace travine_cli
