#pragma once
// The signal file formats the readers serve, their names and the file extensions that select them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Travine {

enum class SignalFormat { hdf5, parquet, mat, csv, sig };

// Which extensions a lookup knows: the standard ones (".h5", ".hdf5", ".parquet", ".mat", ".csv",
// ".sig"), or those and the short spellings some callers also accept (".pq").
enum class ExtensionSet { standard, with_short_forms };

// "hdf5", "parquet", "mat", "csv" or "sig".
const char* signal_format_name(SignalFormat format);
// The format of that name; absent for any other text.
std::optional<SignalFormat> signal_format_named(std::string_view name);

// The format an extension (with its dot, any case) selects; absent when none does.
std::optional<SignalFormat> signal_format_for_extension(std::string_view extension,
                                                        ExtensionSet set = ExtensionSet::standard);
// The extensions of one format, lower case, the usual spelling first.
std::vector<std::string> signal_format_extensions(SignalFormat format,
                                                  ExtensionSet set = ExtensionSet::standard);
// Every extension of the set, lower case and sorted.
std::vector<std::string> signal_file_extensions(ExtensionSet set = ExtensionSet::standard);

}  // namespace Travine
