/*
 * Settles which format a file has and reads it through the library on behalf of the commands. The
 * summary, dump and vector functions each pick the handler, then turn the command line's strings
 * into library options; dump and vectors pass the resulting record to the handler's own function,
 * while the library prints the summary itself. run_reading_command picks the handler as well,
 * ahead of the read, because the format helps decide whether a child process is needed.
 */
#include "file_formats.h"

#include <ostream>

#include "read_in_child.h"
#include "travine/core/ascii_case.h"
#include "travine/travine.h"

namespace travine_cli {

namespace {

// A format given by --format is looked up by name and the extension counts only when none results.
// The extension is lowered first, so "DATA.CSV" is read as CSV. The reference returned points into
// the static handler list and stays valid.
const FormatHandler& handler_for(const ReadOptions& options, const std::filesystem::path& path) {
  const auto& handlers = format_handlers();
  std::optional<Travine::SignalFormat> format;
  if (options.format) format = Travine::signal_format_named(*options.format);
  const std::string ext = Travine::ascii_lower(path.extension().string());
  if (!format)
    format = Travine::signal_format_for_extension(ext, Travine::ExtensionSet::with_short_forms);
  for (const auto& h : handlers) {
    if (format && h.format == *format) return h;
  }
  std::string known;
  for (const auto& h : handlers) {
    for (const auto& e : h.extensions) known += (known.empty() ? "" : ", ") + e;
  }
  throw UsageError{"cannot tell the format of " + Travine::path_form(path) +
                   " from its extension " + Travine::quoted_form(ext) + " (known: " + known +
                   "); pass --format"};
}

// The library's read options from the command line's; nothing is registered.
Travine::SignalReadOptions signal_read_options(const ReadOptions& options,
                                               const FormatHandler& handler) {
  // Tested by format, not extension: a file read with --format as a raw signal needs --fs too.
  if (handler.format == Travine::SignalFormat::sig && !options.fs) {
    throw UsageError{"--fs is required for .sig files"};
  }
  Travine::SignalReadOptions read;
  read.fs = options.fs;
  read.dtype = options.dtype;
  // "auto" matches neither line, so has_header keeps the default of the library's options.
  if (options.has_header == "yes") read.has_header = true;
  if (options.has_header == "no") read.has_header = false;
  // A shell passes '\t' as a backslash and a t; it means the tab, as in the summary's quoted form.
  read.delimiter = options.delimiter == "\\t" ? std::string("\t") : options.delimiter;
  read.encoding = options.encoding;
  read.decimal = options.decimal;
  read.register_vectors = false;
  return read;
}

// The file read by the library's reader of the handler's format, with the command line's options.
Travine::SignalRecord read_record(const ReadOptions& options, const FormatHandler& handler) {
  return Travine::read_signal_record(options.path, handler.format,
                                     signal_read_options(options, handler));
}

}  // namespace

// The three functions start empty and each format's maker fills them in. vectors may stay empty,
// which read_vectors tests for; add_options and dump are called without a test and must be set.
FormatHandler::FormatHandler(Travine::SignalFormat format)
    : format(format),
      name(Travine::signal_format_name(format)),
      extensions(
          Travine::signal_format_extensions(format, Travine::ExtensionSet::with_short_forms)) {}

const std::vector<FormatHandler>& format_handlers() {
  // Built on the first call and kept for the whole run. The order here is also the order of the
  // formats' options on each command and of the extensions in the error message.
  static const std::vector<FormatHandler> handlers = {
      raw_signal_format(), csv_format(), hdf5_format(), parquet_format(), mat_format()};
  return handlers;
}

// The parser writes into the fields of options later, so the object must outlive the parse.
void add_read_options(CLI::App* cmd, ReadOptions& options) {
  cmd->add_option("path", options.path, "The file to read")->required();
  std::vector<std::string> names;
  for (const auto& h : format_handlers()) names.push_back(h.name);
  cmd->add_option("--format", options.format,
                  "Read the file as this format, whatever its extension")
      ->check(CLI::IsMember(names));
  // The file is not known yet, so each reading command takes the options of all formats.
  for (const auto& h : format_handlers()) h.add_options(cmd, options);
  add_timeout_option(cmd, options.timeout_s);
}

void run_reading_command(const ReadOptions& options, const std::function<void()>& command) {
  // An unknown format throws here, before a child process could start. The command settles the
  // handler again from the same options when it runs.
  const FormatHandler& handler = handler_for(options, Travine::_as_path(options.path));
  run_read_command(options.path, reads_through_hdf5(options.path, handler.format),
                   options.timeout_s, command);
}

// The summary made from the file with no more than it needs (a MAT-file's large compressed arrays
// are streamed, not held); the same text as the summary of the whole record.
void print_summary(const ReadOptions& options, std::ostream& out) {
  const std::filesystem::path path = Travine::_as_path(options.path);
  const FormatHandler& handler = handler_for(options, path);
  Travine::print_signal_file_summary(path, handler.format, signal_read_options(options, handler),
                                     out);
}

void print_dump(const ReadOptions& options, std::optional<long long> limit, std::ostream& out) {
  const std::filesystem::path path = Travine::_as_path(options.path);
  const FormatHandler& handler = handler_for(options, path);
  // The record is complete before the writer begins, so a read that throws leaves no half-written
  // JSON.
  const Travine::SignalRecord record = read_record(options, handler);
  DumpWriter writer(out, limit);
  handler.dump(record, writer);
}

Travine::VectorMap read_vectors(const ReadOptions& options) {
  const std::filesystem::path path = Travine::_as_path(options.path);
  const FormatHandler& handler = handler_for(options, path);
  // Tested before the read, so an unsupported format fails without the cost of loading the file.
  if (!handler.vectors)
    throw UsageError{"reading vectors of " + handler.name + " files is not supported yet"};
  return handler.vectors(read_record(options, handler));
}

}  // namespace travine_cli
