/*
 * Prints a record's summary by visiting the variant and choosing the printer for the held type at
 * compile time.
 */
#include "travine/signal_file/signal_record.h"

#include <optional>

#include "travine/csv/csv_summary.h"

namespace Travine {

void print_signal_record_summary(const SignalRecord& record, std::ostream& out) {
  std::visit(
      [&out](const auto& item) {
        using R = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<R, RawSignalFile>) {
          print_raw_signal_summary(item, out);
        } else if constexpr (std::is_same_v<R, MatFile>) {
          print_mat_summary(item, true, 8, out);
        } else if constexpr (std::is_same_v<R, CsvDataFile>) {
          print_csv_summary(item, true, std::nullopt, 160, out);
        } else if constexpr (std::is_same_v<R, Hdf5Contents>) {
          print_hdf5_quantities(item, std::nullopt, true, out);
        } else {
          // Takes whatever type the branches above do not name, such as the Parquet table record,
          // so a new record type needs its own branch unless this printer suits it.
          print_file_summary(item, true, std::nullopt, out);
        }
      },
      record);
}

}  // namespace Travine
