#include "travine/core/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace Travine {
namespace {

// Invalid input decodes to one U+FFFD per maximal subpart: the longest start of a well-formed
// sequence, or a single byte that can start none.
TEST(Utf8Decoding, OneReplacementPerInvalidSequence) {
  const std::string R = "\xEF\xBF\xBD";
  const struct {
    const char* name;
    std::string bytes;
    std::string decoded;
  } cases[] = {
      {"valid mix kept", "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80",
       "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"},
      {"truncated three-byte sequence", "x\xE2\x82y", "x" + R + "y"},
      {"truncated four-byte sequence at the end", "x\xF0\x9F\x98", "x" + R},
      {"stray continuation bytes", "\x80\xBF", R + R},
      {"never-valid bytes", "\xC0\xAF\xFF", R + R + R},
      {"overlong three-byte form", "\xE0\x80\xAF", R + R + R},
      {"surrogate", "\xED\xA0\x80", R + R + R},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"lead byte followed by ASCII", "\xE6\x97z", R + "z"},
      {"two truncated sequences in a row", "\xE2\x82\xE2\x82", R + R},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf32_to_utf8(utf8_to_utf32(c.bytes)), c.decoded) << c.name;
    EXPECT_EQ(utf8_length(c.bytes), utf8_to_utf32(c.bytes).size()) << c.name;
  }
}

}  // namespace
}  // namespace Travine
