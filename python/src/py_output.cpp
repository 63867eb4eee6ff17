/*
 * Carries C++ stream output to a Python file object and turns C++ exceptions into Python ones.
 * Text gathers in the buffer's `pending_`, and finished lines go to the file's `write`. A Python
 * exception from `write` is stored in the buffer, because an ostream catches what its buffer
 * throws and only marks itself bad; callers therefore have to end with finish(). On the way back
 * to Python, the registered translator picks an exception class from the error's type, kind or
 * errno.
 */
#include "py_output.h"

#include <filesystem>

#include "py_values.h"
#include "travine/core/errors.h"
#include "travine/core/memory.h"

namespace travine_py {

namespace {

PyObject* exception_for(Travine::ErrorKind kind) {
  switch (kind) {
    case Travine::ErrorKind::FileNotFound:
      return PyExc_FileNotFoundError;
    case Travine::ErrorKind::IsADirectory:
      return PyExc_IsADirectoryError;
    case Travine::ErrorKind::NotADirectory:
      return PyExc_NotADirectoryError;
    case Travine::ErrorKind::FileExists:
      return PyExc_FileExistsError;
    case Travine::ErrorKind::InvalidValue:
      return PyExc_ValueError;
    case Travine::ErrorKind::MissingKey:
      return PyExc_KeyError;
    case Travine::ErrorKind::TypeError:
      return PyExc_TypeError;
    case Travine::ErrorKind::StateError:
      return PyExc_RuntimeError;
    case Travine::ErrorKind::DivisionByZero:
      return PyExc_ZeroDivisionError;
    case Travine::ErrorKind::OutputFailed:
      return PyExc_OSError;
  }
  // Reached only by a value outside the listed kinds; with no `default`, a compiler can warn when
  // a new kind lacks a case.
  return PyExc_RuntimeError;
}

void set_error(PyObject* type, std::string_view message) {
  PyErr_SetObject(type, utf8_text(message).ptr());
}

// An output the system refused: the OSError subclass Python gives its errno (PermissionError,
// FileExistsError, ... or OSError itself), with the library's message as its text and `errno` set.
void set_output_error(const Travine::OutputError& e) {
  py::object os_error = py::reinterpret_borrow<py::object>(PyExc_OSError);
  py::object type = os_error;
  // OSError called with an errno and a text returns the matching subclass, e.g. errno 2 gives
  // FileNotFoundError. Only its type is kept: an error built from both would print as "[Errno 2]
  // ..." instead of the bare message.
  if (e.error_number() != 0) type = py::type::of(os_error(e.error_number(), ""));
  py::object error = type(utf8_text(e.what()));
  if (e.error_number() != 0) error.attr("errno") = e.error_number();
  PyErr_SetObject(type.ptr(), error.ptr());
}

}  // namespace

PythonWriter::PythonWriter(py::object file)
    : buffer_(file.is_none() ? py::module_::import("sys").attr("stdout") : std::move(file)),
      stream_(&buffer_) {}

PythonWriter::~PythonWriter() {
  // finish() raises; a writer left by an exception drops what it still holds.
}

void PythonWriter::finish() {
  stream_.flush();
  // Not redundant: flush() on a stream in a failed state does not reach sync().
  buffer_.flush_text();
  if (buffer_.error) {
    py::error_already_set error = std::move(*buffer_.error);
    buffer_.error.reset();
    throw error;
  }
}

void PythonWriter::Buffer::flush_text() {
  if (pending_.empty() || error) {
    pending_.clear();
    return;
  }
  try {
    file_.attr("write")(utf8_text(pending_));
  } catch (py::error_already_set& e) {
    error.emplace(std::move(e));
  }
  pending_.clear();
}

PythonWriter::Buffer::int_type PythonWriter::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_.push_back(traits_type::to_char_type(c));
  if (c == '\n') flush_text();
  return c;
}

std::streamsize PythonWriter::Buffer::xsputn(const char* s, std::streamsize n) {
  pending_.append(s, static_cast<std::size_t>(n));
  if (pending_.find('\n') != std::string::npos) {
    // Whole lines go out; a started line waits for its end.
    const std::size_t end = pending_.rfind('\n') + 1;
    // Set aside first because flush_text() clears `pending_`: "a\nb\nc" writes "a\nb\n" in one
    // call and keeps "c".
    std::string rest = pending_.substr(end);
    pending_.resize(end);
    flush_text();
    pending_ = std::move(rest);
  }
  return n;
}

int PythonWriter::Buffer::sync() {
  flush_text();
  return 0;
}

void register_error_translation() {
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      // Handlers are tried from the top, so the specific types stay above TravineError; an
      // exception that matches none leaves the lambda and pybind11 tries its next translator.
      if (p) std::rethrow_exception(p);
    } catch (const Travine::OutOfMemoryError& e) {
      set_error(PyExc_MemoryError, e.what());
    } catch (const Travine::OutputError& e) {
      set_output_error(e);
    } catch (const Travine::TravineError& e) {
      set_error(exception_for(e.kind()), e.what());
    } catch (const std::filesystem::filesystem_error& e) {
      // OSError(errno, text) gives the subclass of the errno (FileNotFoundError, PermissionError,
      // ...).
      py::object error =
          py::reinterpret_borrow<py::object>(PyExc_OSError)(e.code().value(), utf8_text(e.what()));
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    }
  });
}

}  // namespace travine_py
