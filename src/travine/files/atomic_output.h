#pragma once
// Writing an output file so that it appears whole or not at all. The writer fills a file that has
// no name yet (O_TMPFILE) in the output's folder, and only a complete file is linked into place:
// a writer that fails, or a process killed at any moment, leaves nothing behind and keeps an
// existing output as it was. Where the file system cannot make unnamed files, the file is a named
// temporary ".{name}.{random}.part" beside the output, removed on failure and renamed on success
// (a killed process leaves that one behind).

#include <sys/types.h>

#include <cstddef>
#include <filesystem>

namespace Travine {

// Called by every commit of this process just before the output is put into place (none by
// default). A worker process of a folder conversion waits there for its turn, so outputs appear in
// file order and none after a file that stopped the run.
void set_output_commit_gate(void (*gate)());

class AtomicOutputFile {
 public:
  enum class Kind { Unnamed, Named };

  // Makes the file beside `output`; the output's folder must exist. Throws FileNotFoundError
  // "Output folder not found: {folder}" when it does not, OutputError naming `output` when the
  // system refuses the file (a read-only file system, no permission, no space). `kind` Named
  // skips the unnamed file (tests; file systems without it get the named one anyway).
  explicit AtomicOutputFile(std::filesystem::path output, Kind kind = Kind::Unnamed);
  // Drops the file unless it was committed.
  ~AtomicOutputFile();
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

  Kind kind() const noexcept { return kind_; }
  // The open file, readable and writable; it stays owned here.
  int fd() const noexcept { return fd_; }
  // A name under which writers that take a name open the same file: "/proc/self/fd/{fd}" for an
  // unnamed file, the temporary's own path for a named one. Opening it may truncate it.
  const std::filesystem::path& write_path() const noexcept { return write_path_; }
  const std::filesystem::path& output() const noexcept { return output_; }

  // Writes `size` bytes at the end of what `write` wrote before; OutputError naming the output
  // when the system refuses.
  void write(const void* data, std::size_t size);

  // Throws OutputError "Cannot write {output}: {reason}" (see OutputError for 0).
  [[noreturn]] void fail(int error_number) const;

  // The errno that explains a write that a library reported only as failed (matio, stdio): that of
  // a write of one block more at the file's end, which meets the same full disk, quota or size
  // limit (the block is cut off again); else `observed` when it is an errno a refused write gives
  // (no space, a quota, a size limit, an I/O error, a read-only or refused file); else 0.
  int failed_write_reason(int observed) const;

  // Flushes the file to disk and links or renames it onto the output (an existing output is
  // replaced in one step). Throws OutputError naming the output when that fails; the file is then
  // dropped and any old output kept.
  void commit();

 private:
  void open_unnamed(const std::filesystem::path& folder);
  // FileNotFoundError when the folder is not there, else OutputError for `error_number`.
  [[noreturn]] void fail_to_open(const std::filesystem::path& folder, int error_number) const;
  void open_named(const std::filesystem::path& folder);
  void link_into_place();

  std::filesystem::path output_;
  std::filesystem::path write_path_;
  Kind kind_ = Kind::Unnamed;
  int fd_ = -1;
  off_t written_ = 0;  // end of what write() appended
  bool committed_ = false;
};

}  // namespace Travine
