// travine: the data I/O library's command-line face, for scripts and for checking the readers from
// outside. Library errors print "error: {message}" and exit 1; usage errors exit 2.

#include <CLI/CLI.hpp>
#include <iostream>
#include <new>

#include "file_formats.h"
#include "travine/core/errors.h"

namespace {

void add_read_options(CLI::App* cmd, travine_cli::ReadOptions& options) {
  cmd->add_option("path", options.path, "The file to read")->required();
  cmd->add_option("--fs", options.fs, "Sampling frequency in hertz (required for .sig files)");
  cmd->add_option("--dtype", options.dtype, "Sample type of .sig files: int16 or float32")
      ->capture_default_str();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"travine: read and inspect signal data files"};
  app.name("travine");
  app.require_subcommand(1);

  travine_cli::ReadOptions options;
  std::optional<long long> limit;

  CLI::App* summary = app.add_subcommand("summary", "Print the header summary of a file");
  add_read_options(summary, options);

  CLI::App* dump = app.add_subcommand("dump", "Print what the reader returned as one JSON document");
  add_read_options(dump, options);
  dump->add_option("--limit", limit, "Show at most K values of each array")
      ->check(CLI::NonNegativeNumber);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }

  try {
    if (summary->parsed()) {
      travine_cli::print_summary(options, std::cout);
    } else {
      travine_cli::print_dump(options, limit, std::cout);
    }
    std::cout.flush();
  } catch (const travine_cli::UsageError& e) {
    std::cerr << "error: " << e.message << "\n";
    return 2;
  } catch (const Travine::TravineError& e) {
    std::cerr << "error: " << e.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "error: out of memory\n";
    return 1;
  }
  return 0;
}
