/*
 * Checks which ISO 8601 texts parse_iso8601_datetime accepts and what it returns for them:
 * nanoseconds since the epoch and whether the text named a zone. Accepted forms are mostly written
 * as offsets from one instant, T0; rejected ones must give an empty result.
 */
#include "travine/core/datetime_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Travine {
namespace {

// 2024-03-01T12:34:56Z in seconds since the epoch.
constexpr std::int64_t T0 = 1709296496;
constexpr std::int64_t NS = 1'000'000'000;

TEST(DatetimeTextTest, AcceptedFormsAndTheirInstants) {
  struct Case {
    std::string text;
    std::int64_t ns;
    bool has_zone;
  };
  // A zone offset is subtracted to reach UTC: 14:34:56+02:00 and 07:04:56-0530 are both 12:34:56.
  // Without a zone the text is taken as UTC and has_zone is false. Parts left out count as zero,
  // hence T0 - 56 for a text without seconds.
  const std::vector<Case> cases = {
      {"2024-03-01T12:34:56", T0 * NS, false},
      {"2024-03-01 12:34:56", T0 * NS, false},
      {"  2024-03-01T12:34:56Z\n", T0 * NS, true},
      {"2024-03-01T14:34:56+02:00", T0 * NS, true},
      {"2024-03-01T07:04:56-0530", T0 * NS, true},
      {"2024-03-01T13:34:56+01", T0 * NS, true},
      {"2024-03-01T12:34:56.5", T0 * NS + 500'000'000, false},
      {"2024-03-01T12:34:56.000000001Z", T0 * NS + 1, true},
      {"2024-03-01T12:34:56.1234567891", T0 * NS + 123'456'789, false},  // past ns: dropped
      {"2024-03-01T12:34", (T0 - 56) * NS, false},
      {"2024-03-01T12", (T0 - 34 * 60 - 56) * NS, false},
      {"2024-03-01", (T0 - 12 * 3600 - 34 * 60 - 56) * NS, false},
      {"1970-01-01", 0, false},
      {"1969-12-31T23:59:59", -NS, false},
      {"2024-02-29", 1709164800 * NS, false},  // leap day
  };
  for (const auto& c : cases) {
    const auto parsed = parse_iso8601_datetime(c.text);
    // Stops the test here, since the next lines dereference the result.
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->ns, c.ns) << c.text;
    EXPECT_EQ(parsed->has_zone, c.has_zone) << c.text;
  }
}

TEST(DatetimeTextTest, RejectsWhatIsNotAnInstant) {
  // The last two are valid dates, but 64-bit nanoseconds reach only from 1677 to 2262.
  for (const std::string text :
       {"", "2024", "2024-03", "2024-3-01", "2023-02-29", "2024-13-01", "2024-03-01T25:00",
        "2024-03-01T12:60", "2024-03-01T12:00:60", "2024-03-01T12:00:00.", "2024-03-01X12:00",
        "2024-03-01Z", "2024-03-01T12:00+2", "2024-03-01T12:00 junk", "1.7e12", "12:00:00",
        "2300-01-01", "1600-01-01"}) {
    EXPECT_FALSE(parse_iso8601_datetime(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace Travine
