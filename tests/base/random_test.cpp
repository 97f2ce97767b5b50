// Random identifiers: the form other programs parse, and no repeats.
#include "platform/base/random.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace vellumark {
namespace {

// Checks the text of random_uuid character by character, with hyphens where the 8-4-4-4-12
// grouping puts them, and then draws a thousand to look for repeats.
TEST(RandomUuid, IsAVersionFourUuidInItsHyphenatedLowerCaseForm) {
  const std::string uuid = random_uuid();
  ASSERT_EQ(uuid.size(), 36u) << uuid;
  for (std::size_t at = 0; at < uuid.size(); ++at) {
    if (at == 8 || at == 13 || at == 18 || at == 23) {
      EXPECT_EQ(uuid[at], '-') << uuid;
    } else {
      EXPECT_NE(std::string("0123456789abcdef").find(uuid[at]), std::string::npos) << uuid;
    }
  }
  // Position 14 opens the third group and holds the version.
  EXPECT_EQ(uuid[14], '4') << uuid;
  // Position 19 opens the fourth group. Its top two bits are fixed to 10, which leaves the digits
  // 8, 9, a and b.
  EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << uuid;
}

TEST(RandomUuid, DiffersFromCallToCall) {
  std::set<std::string> seen;
  for (int made = 0; made < 1000; ++made) seen.insert(random_uuid());
  // A set drops duplicates, so a single repeat would make it smaller than the number of calls.
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace vellumark
