// travine: the data I/O library's command-line face, for scripts and for checking the readers from
// outside. Library errors print "error: {message}" and exit 1; usage errors exit 2. HDF5 prints
// nothing of its own, also not at exit; reads through it run in a child process (read_in_child.h),
// so that a crash or hang inside it ends in one error line too.

#include <CLI/CLI.hpp>
#include <exception>
#include <string>

#include "commands/commands.h"
#include "error_line.h"
#include "travine/hdf5/hdf5_library.h"

int main(int argc, char** argv) {
  Travine::silence_hdf5_for_process();
  CLI::App app{"travine: read and inspect signal data files"};
  app.name("travine");
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("travine ") + TRAVINE_VERSION_TEXT);
  travine_cli::add_read_commands(app);
  travine_cli::add_channels_command(app);
  travine_cli::add_window_command(app);
  travine_cli::add_spectrum_command(app);
  travine_cli::add_psd_command(app);
  travine_cli::add_spectrogram_command(app);
  travine_cli::add_convert_command(app);
  travine_cli::add_merge_command(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  } catch (...) {
    return travine_cli::report_failure(std::current_exception());
  }
  return 0;
}
