// Versions, endpoints and the meaning of the update host's answers.
#include "platform/updater/release.hpp"

#include <gtest/gtest.h>

namespace vellumark::updater {
namespace {

// Pins the parts of the update logic that need no network: comparing versions, filling in endpoint
// templates and reading the host's answer. read_release_answer takes the HTTP status, the body and
// the current version, and has three outcomes, tested in turn: a release, a good result that holds
// nothing, or an error with a fixed text. The larger tests are tables whose rows are named in the
// failure output by SCOPED_TRACE.
TEST(Versions, CompareNumericallyPartByPart) {
  struct Case {
    const char* left;
    const char* right;
    std::strong_ordering order;
  };
  // 1.0.10 beats 1.0.9 because 10 is more than 9, though as text it would sort first. A missing
  // part counts as 0, and a leading v and a suffix such as -beta.1 are ignored, so a beta equals
  // its final version.
  for (const Case& c : {Case{"1.0.10", "1.0.9", std::strong_ordering::greater},
                        Case{"1.0.9", "1.0.10", std::strong_ordering::less},
                        Case{"2.0.0", "1.99.99", std::strong_ordering::greater},
                        Case{"1.2", "1.2.0", std::strong_ordering::equal},
                        Case{"v1.2.1", "1.2.0", std::strong_ordering::greater},
                        Case{"1.2.0-beta.1", "1.2.0", std::strong_ordering::equal}}) {
    SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
    auto left = parse_version(c.left);
    auto right = parse_version(c.right);
    ASSERT_TRUE(left.ok() && right.ok());
    EXPECT_EQ(compare_versions(*left, *right), c.order);
  }
}

TEST(Versions, RefuseWhatIsNotDottedNumbers) {
  // Empty parts are refused at the start, in the middle and at the end. The last text is too large
  // for a 64-bit integer and must be refused, not wrapped around.
  for (const char* text : {"", "1..2", "1.x.0", ".1", "1.", "one", "1.2.3.", "99999999999999999999999.0"}) {
    auto version = parse_version(text);
    ASSERT_FALSE(version.ok()) << text;
    EXPECT_EQ(version.error().message, std::string("invalid version \"") + text + "\"");
  }
}

TEST(Endpoints, FillInTargetVersionAndArch) {
  // The target is filled in as linux alone, while the platform key in a release description is
  // linux-x86_64.
  EXPECT_EQ(expand_endpoint("http://127.0.0.1:9/update/{{target}}/{{current_version}}/{{arch}}", "1.0.8"),
            "http://127.0.0.1:9/update/linux/1.0.8/x86_64");
}

// The Windows entry is there so that picking the wrong platform would show as a wrong address and
// signature.
const char* const NEWER = R"({"version":"1.0.10","date":"2026-12-01T10:00:00Z","notes":"Fixes",
  "platforms":{"linux-x86_64":{"url":"http://127.0.0.1:9/pkg","signature":"c2ln"},
               "windows-x86_64":{"url":"http://127.0.0.1:9/msi","signature":"b3RoZXI="}}})";

TEST(ReleaseAnswer, ANewerVersionIsTheReleaseForThisPlatform) {
  auto answer = read_release_answer(200, NEWER, "1.0.9");
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  ASSERT_TRUE(answer->has_value());
  // The first star opens the result, the second the optional inside it.
  const UpdateRelease& release = **answer;
  EXPECT_EQ(release.version, "1.0.10");
  EXPECT_EQ(release.date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(release.notes, "Fixes");
  EXPECT_EQ(release.url, "http://127.0.0.1:9/pkg");
  EXPECT_EQ(release.signature, "c2ln");
}

TEST(ReleaseAnswer, NoContentOrAVersionNotNewerIsNoUpdate) {
  struct Case {
    long status;
    const char* body;
    const char* current;
  };
  // An empty body is not valid JSON, so 204 must be recognised before any parsing. An equal
  // version and an older one are both no update. The last row has no platforms at all and still is
  // not an error, because versions are compared before a package is looked for.
  for (const Case& c : {Case{204, "", "1.0.8"}, Case{200, NEWER, "1.0.10"}, Case{200, NEWER, "1.0.11"},
                        Case{200, R"({"version":"1.0.8"})", "1.0.8"}}) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.current);
    auto answer = read_release_answer(c.status, c.body, c.current);
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    EXPECT_FALSE(answer->has_value());
  }
}

TEST(ReleaseAnswer, ADescriptionThatCannotBeUsedIsAnError) {
  struct Case {
    long status;
    const char* body;
    const char* error;
  };
  // The rows get further step by step: status, JSON, version, package, address. An array is valid
  // JSON but gets the same text as broken JSON, and a package without a signature counts as no
  // package. The last row has a bad date and no package; the date is what gets reported, so it is
  // checked first.
  for (const Case& c : {
           Case{500, "oops", "the update host answered HTTP 500"},
           Case{200, "{not json", "the release description is not valid JSON"},
           Case{200, "[1,2]", "the release description is not valid JSON"},
           Case{200, R"({"date":"x"})", "the release description has no version"},
           Case{200, R"({"version":"next"})", "invalid version \"next\""},
           Case{200, R"({"version":"2.0.0"})", "the release description has no package for linux-x86_64"},
           Case{200, R"({"version":"2.0.0","platforms":{"linux-x86_64":{"url":"http://h/p"}}})",
                "the release description has no package for linux-x86_64"},
           Case{200, R"({"version":"2.0.0","platforms":{"linux-x86_64":{"url":"file:///bin/sh","signature":"c2ln"}}})",
                "the update's address is not an http or https address"},
           Case{200, R"({"version":"2.0.0","date":5,"platforms":{}})", "the release description's \"date\" is not text"},
       }) {
    SCOPED_TRACE(c.body);
    auto answer = read_release_answer(c.status, c.body, "1.0.8");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().message, c.error);
  }
}

}  // namespace
}  // namespace vellumark::updater
