#pragma once
// An HDF5 file driver that writes through a descriptor the caller opened, with its own pread and
// pwrite; inside the library only. The writers use it for two things HDF5's own drivers cannot
// give: a file without a name (the unnamed output file, which HDF5 cannot open by a /proc name),
// and the system's reason when a write fails (a full disk, a quota, a size limit), which HDF5
// only reports as text of its own.

#include "travine/hdf5/h5_handle.h"

namespace Travine::h5 {

// What the driver saw fail: the errno of the first refused write, read or size change, 0 while
// none was.
struct DescriptorFailure {
  int error_number = 0;
};

// Creates an HDF5 file in the open, read-write descriptor `fd` (emptied first), named `name`
// inside HDF5. The descriptor is duplicated, so it stays the caller's. The first refused write is
// kept in `failure`, which must outlive the file, and HDF5 is not told: what it writes from then
// on is held in memory (up to 256 MiB, past which its writes fail), so it finishes its work on a
// file that reads back as written, and the caller reports the refusal when HDF5 is done. Closing
// the file fails while objects in it are still open, so a writer cannot lose data to a handle it
// forgot.
File create_file_on_descriptor(int fd, const std::string& name, DescriptorFailure& failure);

}  // namespace Travine::h5
