/*
 * Parses an ISO 8601 text from left to right with one cursor, `pos`, which the helpers advance
 * past what they accept. `parse_iso8601_datetime` reads the date, then an optional time and zone,
 * and finally requires that the whole text was consumed. It sums whole seconds and keeps the
 * fraction apart, joining them as nanoseconds only at the end, where overflow is checked.
 */
#include "travine/core/datetime_text.h"

#include <chrono>

namespace Travine {

namespace {

constexpr std::int64_t NS_PER_SECOND = 1'000'000'000;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `width` digits at `pos`.
std::optional<int> fixed_digits(std::string_view s, std::size_t& pos, std::size_t width) {
  // `pos` never passes the end of the text, so this unsigned subtraction cannot wrap. On failure
  // the cursor stays where it was.
  if (s.size() - pos < width) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const char c = s[pos + i];
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += width;
  return value;
}

// Consumes `c` if it is next and otherwise leaves the cursor alone, so it serves for both required
// and optional separators.
bool take(std::string_view s, std::size_t& pos, char c) {
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

// "Z", "+HH:MM", "+HHMM" or "+HH" (or "-"), as seconds east of UTC.
std::optional<std::int64_t> zone_offset_seconds(std::string_view s, std::size_t& pos) {
  if (take(s, pos, 'Z') || take(s, pos, 'z')) return 0;
  if (pos >= s.size() || (s[pos] != '+' && s[pos] != '-')) return std::nullopt;
  const int sign = s[pos] == '-' ? -1 : 1;
  ++pos;
  const auto hours = fixed_digits(s, pos, 2);
  if (!hours || *hours > 23) return std::nullopt;
  int minutes = 0;
  if (pos < s.size()) {
    // The result is ignored because the colon is optional. Once anything follows the hours, two
    // minute digits are required, so "+05:" is rejected.
    take(s, pos, ':');
    const auto m = fixed_digits(s, pos, 2);
    if (!m || *m > 59) return std::nullopt;
    minutes = *m;
  }
  // The sign covers hours and minutes together: "-05:30" gives -(18000 + 1800) = -19800.
  return sign * (static_cast<std::int64_t>(*hours) * 3600 + minutes * 60);
}

}  // namespace

std::optional<DatetimeText> parse_iso8601_datetime(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  std::size_t pos = 0;

  const auto year = fixed_digits(text, pos, 4);
  if (!year || !take(text, pos, '-')) return std::nullopt;
  const auto month = fixed_digits(text, pos, 2);
  if (!month || !take(text, pos, '-')) return std::nullopt;
  const auto day = fixed_digits(text, pos, 2);
  if (!day) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{*year},
                                         std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  // Rejects what two digits alone let through, such as month 13 or 29 February in a common year.
  if (!date.ok()) return std::nullopt;
  std::int64_t seconds =
      static_cast<std::int64_t>(std::chrono::sys_days(date).time_since_epoch().count()) * 86400;
  std::int64_t fraction_ns = 0;
  bool has_zone = false;

  if (pos < text.size()) {
    if (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ') return std::nullopt;
    ++pos;
    const auto hour = fixed_digits(text, pos, 2);
    if (!hour || *hour > 23) return std::nullopt;
    int minute = 0;
    int second = 0;
    if (take(text, pos, ':')) {
      const auto m = fixed_digits(text, pos, 2);
      if (!m || *m > 59) return std::nullopt;
      minute = *m;
      if (take(text, pos, ':')) {
        const auto s = fixed_digits(text, pos, 2);
        if (!s || *s > 59) return std::nullopt;
        second = *s;
        if (take(text, pos, '.') || take(text, pos, ',')) {
          std::int64_t scale = NS_PER_SECOND;
          const std::size_t first = pos;
          for (; pos < text.size() && is_digit(text[pos]); ++pos) {
            // Each digit is worth a tenth of the one before: ".25" adds 2 * 100,000,000 and 5 *
            // 10,000,000, giving 250,000,000 ns. After nine digits `scale` is 1, and further
            // digits are consumed without being added.
            if (scale > 1) {
              scale /= 10;
              fraction_ns += (text[pos] - '0') * scale;
            }
          }
          if (pos == first) return std::nullopt;
        }
      }
    }
    seconds += static_cast<std::int64_t>(*hour) * 3600 + minute * 60 + second;
    if (pos < text.size()) {
      const auto offset = zone_offset_seconds(text, pos);
      if (!offset) return std::nullopt;
      // Local time minus its offset east of UTC is UTC: 12:00+02:00 becomes 10:00.
      seconds -= *offset;
      has_zone = true;
    }
  }
  if (pos != text.size()) return std::nullopt;

  std::int64_t ns = 0;
  // The fraction is added for instants before 1970 too, since `seconds` is already the whole
  // second below: 1969-12-31T23:59:59.5 is -1 s plus 500,000,000 ns, or -500,000,000 ns.
  if (__builtin_mul_overflow(seconds, NS_PER_SECOND, &ns) ||
      __builtin_add_overflow(ns, fraction_ns, &ns)) {
    return std::nullopt;
  }
  return DatetimeText{ns, has_zone};
}

}  // namespace Travine
