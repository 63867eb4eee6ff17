// libFuzzer target: MAT-file through the MAT reader's own choice of format (v7.3 over HDF5, or
// classic).

#include <cstddef>
#include <cstdint>

#include "fuzz_readers.h"
#include "travine/core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    kestrion_fuzz::read_mat_v73_input({data, size});
  } catch (const Travine::TravineError&) {
  }
  return 0;
}
