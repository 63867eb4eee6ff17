// libFuzzer target: MAT-file Level 4 or 5 through the classic reader.

#include <cstddef>
#include <cstdint>

#include "fuzz_readers.h"
#include "travine/core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    kestrion_fuzz::read_mat_input({data, size});
  } catch (const Travine::TravineError&) {
  }
  return 0;
}
