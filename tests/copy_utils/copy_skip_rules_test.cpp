// The pattern rule of the copy's skip table.
#include "src/copy_utils/copy_skip_rules.hpp"

#include <gtest/gtest.h>

namespace vellumark {
namespace {

// Checks that a pattern starting with "*." matches the end of a name, dot included, while other
// patterns match anywhere in it, with "*" taken literally: "ts" does not match "*.ts", and "a.zip"
// matches "zip".
TEST(SkipPattern, StarDotIsASuffixAnythingElseASubstring) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"types.d.ts", "*.ts", true},   {"a.tsx", "*.ts", false},     {"ts", "*.ts", false},
      {"x.zip", "*.zip", true},       {"x.zip.json", "*.zip", false}, {"*.zip", "*.zip", true},
      {"a*b", "*", true},             {"ab", "*", false},           {"my_tmp_file", "tmp", true},
      {"a.zip", "zip", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches_skip_pattern(c.name, c.pattern), c.matches) << c.name << " / " << c.pattern;
  }
}

}  // namespace
}  // namespace vellumark
