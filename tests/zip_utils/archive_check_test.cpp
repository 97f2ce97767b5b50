// The check of a finished archive against the tree walked into it, on archives made by another
// writer so that the check does not lean on ours.
#include "src/zip_utils/archive_check.hpp"

#include <gtest/gtest.h>

#include "tests/zip_utils/archive_reading.hpp"

namespace vellumark {
namespace {

using testing_support::run_command;
using testing_support::TempDir;

// Python's zipfile writes ENTRIES ("name" for a folder ending in "/", or "name=content").
std::string python_zip(const TempDir& dir, const std::string& entries) {
  const std::string archive = (dir / "made.zip").string();
  // Each item is split at its first "=", so a folder, having none, gets empty data. The script
  // uses single quotes only, because the shell receives it in double quotes; `entries` stays
  // unquoted so that the shell splits it into arguments at the spaces.
  const std::string script = "import sys, zipfile\n"
                             "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                             "    for item in sys.argv[2:]:\n"
                             "        name, _, data = item.partition('=')\n"
                             "        z.writestr(name, data)\n";
  const auto made = run_command("python3 -c \"" + script + "\" '" + archive + "' " + entries);
  EXPECT_EQ(made.status, 0);
  return archive;
}

// The sizes match the contents the tests pass to python_zip: "{}" is 2 bytes and "png" is 3.
// Folders count as 0.
const std::vector<WalkedEntry> WALKED{{"Content/", 0}, {"Content/a.json", 2}, {"Content/b/", 0}, {"Content/b/c.png", 3}};

TEST(ArchiveCheck, AWholeArchivePasses) {
  TempDir dir;
  const std::string archive = python_zip(dir, "Content/ Content/a.json={} Content/b/ Content/b/c.png=png");
  EXPECT_TRUE(check_archive_holds(archive, WALKED).ok());
}

TEST(ArchiveCheck, NamesTheFirstMissingEntryOrTheFirstWrongSize) {
  struct Case {
    const char* name;
    const char* entries;
    std::string expected;
  };
  // The walk's order decides which entry is named. In the second case Content/b/ and
  // Content/b/c.png are both absent: the first is named, the other is the "1 more".
  const Case cases[] = {
      {"a file missing", "Content/ Content/b/ Content/b/c.png=png", "the archive lacks Content/a.json"},
      {"a folder and a file missing", "Content/ Content/a.json={}",
       "the archive lacks Content/b/ and 1 more of the tree's entries"},
      {"a file cut short", "Content/ Content/a.json={} Content/b/ Content/b/c.png=pn",
       "the archive holds Content/b/c.png with 2 bytes, but the file has 3 bytes"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const Status checked = check_archive_holds(python_zip(dir, c.entries), WALKED);
    ASSERT_FALSE(checked.ok()) << c.name;
    EXPECT_EQ(checked.error().message, c.expected) << c.name;
  }
}

TEST(ArchiveCheck, AnArchiveThatCannotBeReadFails) {
  TempDir dir;
  // The text starts with a local header's signature but has no end record, so there is no
  // directory to read.
  testing_support::write_file(dir / "cut.zip", "PK\x03\x04 not a whole archive");
  const Status checked = check_archive_holds((dir / "cut.zip").string(), WALKED);
  ASSERT_FALSE(checked.ok());
  // Only the prefix is fixed here; the rest is the reader's own message.
  EXPECT_TRUE(checked.error().message.starts_with("the archive cannot be read back: ")) << checked.error().message;
}

}  // namespace
}  // namespace vellumark
