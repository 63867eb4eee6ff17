#pragma once
// ISO 8601 date-time texts as nanoseconds since 1970-01-01 UTC.

#include <cstdint>
#include <optional>
#include <string_view>

namespace Travine {

struct DatetimeText {
  std::int64_t ns = 0;    // nanoseconds since the epoch, UTC
  bool has_zone = false;  // the text named its zone ("Z" or an offset)
};

// Reads "YYYY-MM-DD", optionally followed by "T" or one space and "HH", "HH:MM", "HH:MM:SS" or
// "HH:MM:SS.fraction", and after a time optionally "Z" or an offset "+HH:MM", "+HHMM" or "+HH"
// (also with "-"). Fraction digits past the ninth are dropped. Surrounding white space is
// ignored; a text without a zone is read as UTC. Absent for anything else, for dates that do not
// exist and for instants outside the range of 64-bit nanoseconds.
std::optional<DatetimeText> parse_iso8601_datetime(std::string_view text);

}  // namespace Travine
