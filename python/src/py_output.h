#pragma once
// Where the library's printing goes from Python: summaries, reports and progress lines are written
// to a Python file object (sys.stdout unless one is given), line by line as they come, so they
// show in notebooks and interleave with the caller's own prints.

#include <pybind11/pybind11.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace travine_py {

namespace py = pybind11;

// A stream over `file.write`. Text goes out at each line end, on flush and when the stream is
// done; a failing write is raised again by `finish` (the library is not asked to carry a Python
// error through its own code).
class PythonWriter {
 public:
  // `file` None: sys.stdout as it is at the time of the call.
  explicit PythonWriter(py::object file = py::none());
  PythonWriter(const PythonWriter&) = delete;
  PythonWriter& operator=(const PythonWriter&) = delete;
  ~PythonWriter();

  std::ostream& stream() { return stream_; }
  // Writes what is left and raises the first error of a write.
  void finish();

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(py::object file) : file_(std::move(file)) {}
    void flush_text();
    std::optional<py::error_already_set> error;

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    py::object file_;
    std::string pending_;
  };

  Buffer buffer_;
  std::ostream stream_;
};

// A writer for an optional file object: none when `file` is None.
class OptionalWriter {
 public:
  explicit OptionalWriter(const py::object& file) {
    if (!file.is_none()) writer_.emplace(file);
  }
  std::ostream* stream() { return writer_ ? &writer_->stream() : nullptr; }
  void finish() {
    if (writer_) writer_->finish();
  }

 private:
  std::optional<PythonWriter> writer_;
};

// Runs `print(std::ostream&)` into a string.
template <typename F>
std::string printed_text(F&& print) {
  std::ostringstream out;
  print(static_cast<std::ostream&>(out));
  return out.str();
}

// Runs `print(std::ostream&)` with its output going to `file` (None: sys.stdout).
template <typename F>
void print_to(const py::object& file, F&& print) {
  PythonWriter writer(file);
  print(writer.stream());
  writer.finish();
}

// Maps the library's error kinds to Python's built-in exceptions.
void register_error_translation();

}  // namespace travine_py
