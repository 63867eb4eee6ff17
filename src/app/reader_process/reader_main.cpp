// kestrion-reader: reads one signal file for the application in a process of its own, so that a
// crash or hang inside a C library ends this process and not the application. The record, its
// summary and the vectors its reader registered go back through the reply file the application
// handed over as a descriptor; a reader error goes back as its kind and message.
//
//   kestrion-reader PATH [--fs HZ] [--dtype TYPE] [--reply-fd N]

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <unistd.h>

#include "app/reader_process/reader_reply.h"
#include "app/signal_io/loaded_signal.h"
#include "travine/core/errors.h"
#include "travine/registry/data_vectors.h"

namespace {

using kestrion::ReaderFailure;

constexpr int EXIT_REPLY_UNWRITTEN = 3;

// Stand-ins for a library that crashes or never returns, for the application's tests.
void simulate_fault(const std::string& fault) {
  if (fault == "crash") std::raise(SIGSEGV);
  if (fault == "hang") {
    for (;;) pause();
  }
}

kestrion::TransferredSignal read_file(const std::string& path, std::optional<double> fs, const std::string& dtype) {
  kestrion::TransferredSignal out{kestrion::read_signal_file(path, fs, dtype, true), std::nullopt};
  // The same entry the in-process read leaves in the registry; the application registers it.
  if (const Travine::VectorMap* vectors = Travine::DATA_VECTORS.find(kestrion::_store_key(path))) {
    out.vectors = *vectors;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Reads one signal file for Kestrion and hands the record back through shared memory."};
  std::string path;
  std::optional<double> fs;
  std::string dtype = "int16";
  int reply_fd = 3;
  std::string fault;
  cli.add_option("path", path, "The signal file")->required();
  cli.add_option("--fs", fs, "Sampling frequency of a raw file");
  cli.add_option("--dtype", dtype, "Sample type of a raw file");
  cli.add_option("--reply-fd", reply_fd, "Descriptor of the reply file");
  cli.add_option("--test-fault", fault, "")->group("");
  CLI11_PARSE(cli, argc, argv);

  simulate_fault(fault);
  try {
    kestrion::TransferredSignal transferred;
    try {
      transferred = read_file(path, fs, dtype);
    } catch (const Travine::TravineError& e) {
      kestrion::write_failure_reply(reply_fd, ReaderFailure{std::string(e.kind_name()), e.what()});
      return 0;
    } catch (const std::exception& e) {
      kestrion::write_failure_reply(reply_fd, ReaderFailure{"Error", e.what()});
      return 0;
    }
    kestrion::write_signal_reply(reply_fd, transferred);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrion-reader: %s\n", e.what());
    return EXIT_REPLY_UNWRITTEN;
  }
  return 0;
}
