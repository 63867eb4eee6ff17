/*
 * Settles the path an HDF5 file is written to, and runs the write so that the output appears only
 * when complete. The path functions apply the extension rules, while the writing procedure opens a
 * temporary target, lets the caller fill an HDF5 file on its descriptor, closes that file and
 * commits. A refused system write is recorded on the side and takes precedence over the error HDF5
 * reports after it.
 */
#include "travine/hdf5/hdf5_output.h"

#include "travine/core/ascii_case.h"
#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/files/atomic_output.h"
#include "travine/files/paths.h"
#include "travine/hdf5/h5_fd_driver.h"
#include "travine/hdf5/h5_handle.h"
#include "travine/hdf5/hdf5_output_internal.h"

namespace Travine {

namespace fs = std::filesystem;

namespace {

bool has_hdf5_extension(const fs::path& path) {
  const std::string ext = ascii_lower(path.extension().string());
  return ext == ".h5" || ext == ".hdf5";
}

fs::path with_hdf5_extension(fs::path path) {
  // Only the last extension is swapped: "run.v2.dat" becomes "run.v2.h5", but "run.v2" becomes
  // "run.h5".
  if (!has_hdf5_extension(path)) path.replace_extension(".h5");
  return path;
}

}  // namespace

fs::path default_hdf5_path(const fs::path& source) {
  fs::path out = source;
  out.replace_extension(".h5");
  return out;
}

fs::path _hdf5_output_file(const fs::path& source, const std::optional<fs::path>& output) {
  return with_hdf5_extension(output ? *output : default_hdf5_path(source));
}

fs::path _hdf5_output_destination(const fs::path& source, const std::optional<fs::path>& output) {
  if (!output) return with_hdf5_extension(default_hdf5_path(source));
  if (has_hdf5_extension(*output)) {
    _make_output_folder(output->parent_path());
    return *output;
  }
  _make_output_folder(*output);
  // Source "a/run.dat" with output "out" gives "out/run.h5".
  return *output / (source.stem().string() + ".h5");
}

void _write_hdf5_output(const fs::path& output, bool overwrite,
                        const std::function<void(hid_t file)>& fill) {
  std::error_code ec;
  // The second test catches a dangling link, for which exists answers false.
  if (!overwrite && (fs::exists(output, ec) || fs::is_symlink(output, ec))) {
    throw FileExistsError("Output already exists: " + path_form(output));
  }
  _make_output_folder(output.parent_path());
  AtomicOutputFile target(output);
  h5::DescriptorFailure failure;
  {
    h5::ErrorSilencer quiet;
    h5::File file;
    try {
      file = h5::create_file_on_descriptor(target.fd(), path_form(output), failure);
      fill(file.get());
      // Closing flushes what HDF5 still holds, so it stays inside the try: a write refused now is
      // reported like an earlier one.
      file.close("unable to close file");
    } catch (const TravineError&) {
      // Whatever failed after the system refused a write, the refusal is the reason.
      if (failure.error_number != 0) target.fail(failure.error_number);
      throw;
    }
  }
  // The driver let HDF5 finish after a refused write; the file on disk is not whole.
  if (failure.error_number != 0) target.fail(failure.error_number);
  target.commit();
}

}  // namespace Travine
