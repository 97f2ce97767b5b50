// Well-formed UTF-8 as names must be to be copied.
#include "src/copy_utils/utf8_text.hpp"

#include <gtest/gtest.h>

namespace vellumark {
namespace {

// Checks which byte sequences count as well-formed UTF-8 and how the bytes that do not are made
// readable in messages.
TEST(Utf8Text, AcceptsWellFormedAndRejectsMalformedSequences) {
  struct Case {
    const char* label;
    std::string text;
    bool valid;
  };
  // The limits are tested from both sides: F4 8F BF BF is U+10FFFF, the last code point, and F4 90
  // 80 80 would be the one after it. C0 AF would give "/" in two bytes, a longer form than needed,
  // which UTF-8 forbids because one character would then have several spellings.
  const Case cases[] = {
      {"Ascii", "manifest.json", true},
      {"TwoThreeFourBytes", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"HighestCodePoint", "\xF4\x8F\xBF\xBF", true},
      {"LoneContinuation", "a\x80", false},
      {"Truncated", "caf\xC3", false},
      {"OverlongSlash", "\xC0\xAF", false},
      {"OverlongThreeBytes", "\xE0\x80\xAF", false},
      {"Surrogate", "\xED\xA0\x80", false},
      {"AboveHighest", "\xF4\x90\x80\x80", false},
      {"Latin1", "\xE9t\xE9", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.label;
  }
}

// The valid pair C3 A9 passes through unchanged, while a C3 with nothing after it is escaped like
// FF. Each bad byte becomes four characters.
TEST(Utf8Text, EscapesOnlyTheBadBytes) {
  EXPECT_EQ(escape_invalid_utf8("caf\xC3\xA9-\xFF-\xC3"), "caf\xC3\xA9-\\xFF-\\xC3");
}

}  // namespace
}  // namespace vellumark
