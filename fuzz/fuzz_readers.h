#pragma once
// What each fuzz target does with one input, apart from libFuzzer, so the regression test of
// tests/data/fuzz/<target>/ reads its fixtures exactly as the fuzzer did. Each function reads the
// bytes through the library and prints the record's summary to memory; a typed error
// (Travine::TravineError) passes through, as does anything else, which is then a finding.

#include <cstdint>
#include <span>

namespace kestrion_fuzz {

using Bytes = std::span<const std::uint8_t>;

// Raw .sig file; the first byte picks the sample type and sampling frequency.
void read_raw_input(Bytes data);
// CSV file; the first byte picks header, delimiter, encoding and decimal mark.
void read_csv_input(Bytes data);
// Whole Parquet file.
void read_parquet_input(Bytes data);
// The Thrift compact decoder: the first byte picks file metadata (even) or a page header (odd);
// what decodes is encoded again. The decoder's own CorruptDataError is caught here: the file reader
// turns it into a typed error.
void read_thrift_input(Bytes data);
// MAT-file Level 4 or 5 through the classic reader.
void read_mat_input(Bytes data);
// MAT-file through the MAT reader's own choice of format (v7.3 over HDF5, or classic).
void read_mat_v73_input(Bytes data);
// HDF5 file through the variables-layout table reader and the generic reader.
void read_hdf5_input(Bytes data);

}  // namespace kestrion_fuzz
