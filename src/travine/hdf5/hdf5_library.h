#pragma once
// The process's use of the HDF5 library, for programs built on Travine.

namespace Travine {

// Keeps the HDF5 library quiet for the whole process, its exit included: no error stacks and no
// closing lines on standard error, so that a program prints only its own messages. Call at the
// start of main, before any file is read.
void silence_hdf5_for_process() noexcept;

}  // namespace Travine
