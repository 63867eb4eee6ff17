#pragma once
// The record a signal file reads into, whichever reader produced it, and its printed summary.

#include <iostream>
#include <variant>

#include "travine/csv/csv_data_file.h"
#include "travine/hdf5/hdf5_contents.h"
#include "travine/mat/mat_file.h"
#include "travine/raw/raw_signal_file.h"
#include "travine/table/parquet_data_file.h"

namespace Travine {

// A Parquet file and an HDF5 file in the variables layout both give a ParquetDataFile.
using SignalRecord =
    std::variant<RawSignalFile, ParquetDataFile, CsvDataFile, Hdf5Contents, MatFile>;

// The summary of the record's kind with its usual arguments: every variable with its statistics,
// up to 8 values of each MAT array, the HDF5 quantities with their attributes.
void print_signal_record_summary(const SignalRecord& record, std::ostream& out = std::cout);

}  // namespace Travine
