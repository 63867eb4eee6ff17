// libFuzzer target: the Thrift compact decoder on the file metadata struct or a page header.

#include <cstddef>
#include <cstdint>

#include "fuzz_readers.h"
#include "travine/core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    kestrion_fuzz::read_thrift_input({data, size});
  } catch (const Travine::TravineError&) {
  }
  return 0;
}
