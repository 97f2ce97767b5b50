// Decoding and repairing UTF-8: what the readers of names, labels and bodies rely on.
#include "platform/base/utf8.hpp"

#include <gtest/gtest.h>

namespace vellumark {
namespace {

// Checks the UTF-8 helpers against tables of byte strings: decoding one sequence, finding and
// replacing bad bytes, and cutting text to a byte length. The functions take text and return
// values, so the cases share no state and each table can grow by a line. All three tests rest on
// one rule: a byte that starts no valid sequence is dealt with on its own, as one byte.
TEST(Utf8, DecodesWellFormedSequencesAndRefusesTheRest) {
  struct Case {
    const char* label;
    std::string text;
    char32_t code_point;
    std::size_t length;
  };
  // A refused sequence gives code point 0 with length 0, and it is the length that tells it from a
  // real NUL character. The overlong cases spell "/" in more bytes than it needs, the surrogate is
  // U+D800, and F4 90 80 80 would be U+110000, one past the highest code point.
  const Case cases[] = {
      {"Ascii", "a", U'a', 1},
      {"TwoBytes", "\xC3\xA9", U'\u00E9', 2},
      {"ThreeBytes", "\xE2\x82\xAC", U'\u20AC', 3},
      {"FourBytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"LoneContinuation", "\x80", 0, 0},
      {"OverlongTwoBytes", "\xC0\xAF", 0, 0},
      {"OverlongThreeBytes", "\xE0\x80\xAF", 0, 0},
      {"Surrogate", "\xED\xA0\x80", 0, 0},
      {"AboveHighest", "\xF4\x90\x80\x80", 0, 0},
      {"CutShort", "\xE2\x82", 0, 0},
      {"BadContinuation", "\xE2\x41\x42", 0, 0},
  };
  for (const Case& c : cases) {
    const DecodedUtf8 decoded = decode_utf8_sequence(c.text, 0);
    EXPECT_EQ(decoded.code_point, c.code_point) << c.label;
    EXPECT_EQ(decoded.length, c.length) << c.label;
  }
}

TEST(Utf8, FindsTheFirstBadByteAndReplacesEachBadByte) {
  EXPECT_EQ(first_invalid_utf8("caf\xC3\xA9"), std::nullopt);
  // "caf" takes 3 bytes, the accented letter 2 and the space 1, so the first bad byte is at offset
  // 6.
  EXPECT_EQ(first_invalid_utf8("caf\xC3\xA9 \xED\xA0\x80"), 6u);
  EXPECT_EQ(replace_invalid_utf8("caf\xC3\xA9"), "caf\xC3\xA9");
  // The literals are split because a "b" straight after \xFF would be read as another hex digit.
  // The C3 at the end lacks its second byte and is replaced too.
  EXPECT_EQ(replace_invalid_utf8("a\xFF" "b\xC3"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  // A surrogate's three bytes start no sequence, so each becomes one replacement character.
  EXPECT_EQ(replace_invalid_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, CutsTextToAByteLengthBetweenCharacters) {
  struct Case {
    const char* label;
    std::string text;
    std::size_t max_bytes;
    std::string kept;
  };
  // "caf" plus a two-byte letter is 5 bytes. With room for 4 the cut would fall inside the letter,
  // so all of it goes and 3 bytes remain. In the last case E2 82 lacks its third byte and is no
  // character, so the cut may fall between the two.
  const Case cases[] = {
      {"ShorterThanTheRoom", "caf\xC3\xA9", 10, "caf\xC3\xA9"},
      {"EndsOnABoundary", "caf\xC3\xA9", 5, "caf\xC3\xA9"},
      {"InsideTwoBytes", "caf\xC3\xA9", 4, "caf"},
      {"InsideThreeBytes", "a\xE2\x82\xAC", 3, "a"},
      {"InsideFourBytes", "a\xF0\x9F\x98\x80" "b", 4, "a"},
      {"AfterFourBytes", "a\xF0\x9F\x98\x80" "b", 5, "a\xF0\x9F\x98\x80"},
      {"NoRoom", "\xC3\xA9", 1, ""},
      // Bytes that start no sequence are cut like characters of one byte.
      {"StrayContinuationBytes", "a\x80\x80\xC3\xA9", 4, "a\x80\x80"},
      {"SequenceCutShort", "ab\xE2\x82", 3, "ab\xE2"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_prefix(c.text, c.max_bytes), c.kept) << c.label;
}

}  // namespace
}  // namespace vellumark
