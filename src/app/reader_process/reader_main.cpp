// kestrion-reader: reads one signal file for the application in a process of its own, so that a
// crash or hang inside a C library ends this process and not the application. The record, its
// summary and the vectors its reader registered go back through the reply file the application
// handed over as a descriptor; a reader error goes back as its kind and message. Datasets that lie
// in the file exactly as they read are mapped rather than read and go back as their place in the
// file, which the application reads itself.
//
//   kestrion-reader PATH [--fs HZ] [--dtype TYPE] [--memory-limit BYTES] [--reply-fd N]
//   kestrion-reader --standby [--reply-fd N]
//
// On standby the reader starts, then waits for its arguments on standard input (each ended by a
// NUL byte, the request ended by the end of input), so that the application can start the next
// reader before it is needed. An input that ends without a request ends the reader quietly.
//
// --memory-limit bounds the reader's data memory (memory_limit.h); mapped files do not count.

#include <sys/stat.h>
#include <CLI/CLI.hpp>

#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/reader_process/memory_limit.h"
#include "app/reader_process/reader_reply.h"
#include "app/signal_io/loaded_signal.h"
#include "travine/core/errors.h"
#include "travine/core/storage.h"
#include "travine/hdf5/hdf5_library.h"
#include "travine/registry/data_vectors.h"

namespace {

using kestrion::ReaderFailure;

constexpr int EXIT_REPLY_UNWRITTEN = 3;

// Stand-ins for a library that crashes, never returns or allocates without end, for the
// application's tests. "allocate" takes 64 MiB blocks until one is refused, then lets them go and
// fails as a library that checks what it got does; "allocate-crash" crashes there instead, as one
// that does not check.
void simulate_fault(const std::string& fault) {
  if (fault == "crash") std::raise(SIGSEGV);
  if (fault == "hang") {
    for (;;) pause();
  }
  if (fault == "allocate" || fault == "allocate-crash") {
    constexpr std::size_t BLOCK = std::size_t{64} << 20;
    std::vector<void*> blocks;
    blocks.reserve(1 << 16);
    for (void* block = std::malloc(BLOCK); block != nullptr; block = std::malloc(BLOCK)) {
      blocks.push_back(block);
    }
    if (fault == "allocate-crash") std::raise(SIGSEGV);
    for (void* block : blocks) std::free(block);
    throw std::bad_alloc();
  }
}

kestrion::TransferredSignal read_file(const std::string& path, std::optional<double> fs,
                                      const std::string& dtype) {
  kestrion::TransferredSignal out{kestrion::read_signal_file(path, fs, dtype, true), std::nullopt};
  // The same entry the in-process read leaves in the registry; the application registers it.
  if (const Travine::VectorMap* vectors = Travine::DATA_VECTORS.find(kestrion::_store_key(path))) {
    out.vectors = *vectors;
  }
  return out;
}

// The arguments of a request read from standard input; empty when the input ended without one.
std::vector<std::string> request_from_stdin() {
  const std::string input{std::istreambuf_iterator<char>(std::cin),
                          std::istreambuf_iterator<char>()};
  std::vector<std::string> args;
  std::size_t start = 0;
  for (std::size_t end = input.find('\0'); end != std::string::npos;
       end = input.find('\0', start)) {
    args.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

std::optional<kestrion::SourceFileId> file_id(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return kestrion::SourceFileId{static_cast<std::uint64_t>(st.st_dev),
                                static_cast<std::uint64_t>(st.st_ino)};
}

struct Request {
  std::string path;
  std::optional<double> fs;
  std::string dtype = "int16";
  int reply_fd = 3;
  std::size_t memory_limit = 0;
  std::string fault;
  bool standby = false;
};

void add_options(CLI::App& cli, Request& request) {
  cli.add_option("path", request.path, "The signal file");
  cli.add_option("--fs", request.fs, "Sampling frequency of a raw file");
  cli.add_option("--dtype", request.dtype, "Sample type of a raw file");
  cli.add_option("--reply-fd", request.reply_fd, "Descriptor of the reply file");
  cli.add_option("--memory-limit", request.memory_limit,
                 "Most data memory the reader may take, in bytes (0: no limit)");
  cli.add_flag("--standby", request.standby, "Wait for the arguments on standard input");
  cli.add_option("--test-fault", request.fault, "")->group("");
}

// Standard output carries lines for the application while the reader works: "R {device} {inode}
// {offset} {length}" for each range of the requested file the reader maps (the application starts
// reading it at once), "M" when the memory limit first refused an allocation (the read fails
// because the reader ran out of memory, whatever happens next), and "D" once the reply is complete
// (it need not wait for the process to end).
void say(const std::string& line) {
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
}

void replied() { say("D"); }

// Runs inside the allocator: no allocation, one write.
void memory_refused() noexcept {
  static constexpr char LINE[] = "M\n";
  [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, LINE, sizeof LINE - 1);
}

std::optional<kestrion::SourceFileId> requested_file;

void announce_mapping(const Travine::FileRange& range, std::size_t nbytes) {
  if (!requested_file || !requested_file->is(range.device, range.inode)) return;
  say("R " + std::to_string(range.device) + " " + std::to_string(range.inode) + " " +
      std::to_string(range.offset) + " " + std::to_string(nbytes));
}

int read_and_reply(const Request& request) {
  try {
    kestrion::TransferredSignal transferred;
    try {
      simulate_fault(request.fault);
      requested_file = file_id(request.path);
      transferred = read_file(request.path, request.fs, request.dtype);
    } catch (const Travine::TravineError& e) {
      kestrion::write_failure_reply(request.reply_fd,
                                    ReaderFailure{std::string(e.kind_name()), e.what()});
      replied();
      return 0;
    } catch (const std::exception& e) {
      kestrion::write_failure_reply(request.reply_fd, ReaderFailure{"Error", e.what()});
      replied();
      return 0;
    }
    kestrion::write_signal_reply(request.reply_fd, transferred, requested_file);
    replied();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrion-reader: %s\n", e.what());
    return EXIT_REPLY_UNWRITTEN;
  }
  return 0;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The application tells a crash by the reader's death by its signal. AddressSanitizer would catch
// the crash signals and end the process with an ordinary exit; it is kept off them.
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
}
#endif

int main(int argc, char** argv) {
  // Started ahead of the request: the HDF5 library is set up before it comes, and it need not
  // shut down at exit (the reply is complete before the reader exits).
  Travine::silence_hdf5_for_process();
  Travine::map_file_data(true);
  Travine::observe_file_mappings(announce_mapping);
  Request request;
  CLI::App cli{
      "Reads one signal file for Kestrion and hands the record back through shared memory."};
  add_options(cli, request);
  CLI11_PARSE(cli, argc, argv);
  if (request.standby) {
    std::vector<std::string> args = request_from_stdin();
    if (args.empty()) return 0;
    std::reverse(args.begin(), args.end());  // CLI11 takes a vector of arguments last first
    CLI::App from_stdin;
    request.standby = false;
    add_options(from_stdin, request);
    try {
      from_stdin.parse(args);
    } catch (const CLI::ParseError& e) {
      return from_stdin.exit(e);
    }
  }
  if (request.path.empty()) {
    std::fprintf(stderr, "kestrion-reader: no file to read\n");
    return 2;
  }
  kestrion::limit_reader_memory(request.memory_limit, memory_refused);
  // The reply is written through the descriptor and nothing else is left to flush: ending here
  // spares the application the wait for the libraries' teardown.
  std::_Exit(read_and_reply(request));
}
