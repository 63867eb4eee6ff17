// libFuzzer target: whole Parquet file.

#include <cstddef>
#include <cstdint>

#include "fuzz_readers.h"
#include "travine/core/errors.h"

// Hands the input unchanged to the Parquet reader; a TravineError counts as an ordinary refusal,
// while anything else escapes to libFuzzer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    kestrion_fuzz::read_parquet_input({data, size});
  } catch (const Travine::TravineError&) {
  }
  return 0;
}
