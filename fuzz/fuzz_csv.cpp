// libFuzzer target: CSV file; the first byte picks header, delimiter, encoding and decimal mark.

#include <cstddef>
#include <cstdint>

#include "fuzz_readers.h"
#include "travine/core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    kestrion_fuzz::read_csv_input({data, size});
  } catch (const Travine::TravineError&) {
  }
  return 0;
}
