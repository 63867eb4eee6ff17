// Raw .sig files: the sampling frequency and sample type come from the command line.

#include "file_formats.h"

namespace travine_cli {

FormatHandler raw_signal_format() {
  FormatHandler h(Travine::SignalFormat::sig);
  h.add_options = [](CLI::App* cmd, ReadOptions& options) {
    // Not marked as required, because this option is added to each reading command whatever the
    // file; signal_read_options insists on it once the format is known to be raw.
    cmd->add_option("--fs", options.fs, "Sampling frequency in hertz (required for .sig files)");
    cmd->add_option("--dtype", options.dtype, "Sample type of .sig files: int16 or float32")
        ->capture_default_str();
  };
  h.dump = [](const Travine::SignalRecord& record, DumpWriter& writer) {
    const auto& item = std::get<Travine::RawSignalFile>(record);
    writer.begin(item.path, "RawSignalFile");
    writer.entry("signal", Travine::Value(item.signal));
    writer.entry("fs", Travine::Value(item.fs));
    // dt and T come from methods of the record and are dumped beside the fields as entries of
    // their own.
    writer.entry("dt", Travine::Value(item.dt()));
    writer.entry("T", Travine::Value(item.T()));
    writer.entry("dtype_name", Travine::Value(item.dtype_name));
    writer.end();
  };
  h.vectors = [](const Travine::SignalRecord& record) {
    Travine::VectorMap vectors;
    // A raw file gives a single vector, always named "signal" as in the dump; commands must ask
    // for that name.
    vectors.insert_or_assign("signal", std::get<Travine::RawSignalFile>(record).signal);
    return vectors;
  };
  return h;
}

}  // namespace travine_cli
