// The recursive folder copy: what it leaves out, how it renames, and how it ends.
#include "src/copy_utils/copy_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/copy_utils/copy_fixture.hpp"

namespace vellumark {
namespace {

using namespace testing_support;
using Tree = std::map<std::string, std::string>;

// Builds a source tree: a path ending in "/" is an empty folder, any other path a file whose
// content is its own path.
void build_tree(const fs::path& root, const std::vector<std::string>& paths) {
  // Made even when the path list is empty, so the copy then meets an existing but empty source.
  fs::create_directories(root);
  for (const std::string& path : paths) {
    if (path.ends_with('/')) {
      // The trailing "/" is the only sign that an entry is a folder. Without it, "sub/empty" would
      // become a file holding its own name.
      fs::create_directories(root / path);
    } else {
      write_file(root / path, path);
    }
  }
}

// One source tree, the rules to copy it with and the target that must come out. Since each source
// file holds its own path, the values in `expected` show where a target file came from:
// {"manifest.json", "old_manifest.json"} means the renamed file carries the content of the source
// file "old_manifest.json". Folders have "/" as their value.
struct TreeCase {
  const char* label;
  std::vector<std::string> source;
  CopyNameRules rules;
  Tree expected;
};

// GoogleTest finds this by argument type and prints the label when a case fails, instead of the
// bytes of the struct.
void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.label; }

class CopiedTree : public ::testing::TestWithParam<TreeCase> {};

// The target is compared as a whole map, so a skipped entry that turns up fails the test just as a
// missing or wrongly renamed one does.
TEST_P(CopiedTree, HoldsExactlyTheExpectedEntries) {
  TempDir dir;
  build_tree(dir.path() / "src", GetParam().source);
  auto copied = copy_dir(dir.str("src"), dir.str("out"), GetParam().rules);
  ASSERT_TRUE(copied.ok()) << copied.error().message;
  // A successful result still carries a bool: true here, false when the source does not exist.
  EXPECT_TRUE(*copied);
  EXPECT_EQ(snapshot(dir.path() / "out"), GetParam().expected);
  // A name that prefix removal turns into ".." must not reach beside the target.
  EXPECT_FALSE(fs::exists(dir.path() / "evil.txt"));
}

// SkipRules writes "build", "target" and "node_modules" at the top as files, which stay, while
// folders with those names under "sub" go; "sub/Build" stays because case counts. In
// RoutingByWholeNames each folder level is routed by itself, so "MyBP/MyBP/x.json" gets
// "behavior_packs" twice. In PrefixRemoval "old_" shrinks to nothing, so its file moves up to
// "inside.txt", and "old_.." would become "..", so that folder is left out. In the last case
// "xbuild" becomes "build" but is kept, because the skip rule looks at the name before the prefix
// is removed.
INSTANTIATE_TEST_SUITE_P(
    Rules, CopiedTree,
    ::testing::Values(
        TreeCase{"SkipRules",
                 {"manifest.json", "build", "target", "node_modules", "sub/build/a.json", "sub/target/a.json",
                  "sub/node_modules/m/index.js", "sub/Build/keep.txt", "sub/readme.md", "sub/README.md/inner.txt",
                  ".git/config", ".mcattributes", "._icon.png", "Thumbs.DS_Store.bak", "a.ts", "types.d.ts",
                  "pack.zip", "pack.rar", "old.zip/inner.json", "script.tsx", "ts", "zip.txt", "level.dat_old",
                  "world_behavior_pack_history.json", "world_resource_pack_history.json", "README.md",
                  "__MACOSX/x.txt", "__MACOSX/._manifest.json", "sub/deeper/README.md", "sub/deeper/level.dat",
                  "sub/deeper/.hidden/x", "sub/empty/"},
                 {},
                 {{"manifest.json", "manifest.json"},
                  {"build", "build"},
                  {"target", "target"},
                  {"node_modules", "node_modules"},
                  {"sub", "/"},
                  {"sub/Build", "/"},
                  {"sub/Build/keep.txt", "sub/Build/keep.txt"},
                  {"sub/readme.md", "sub/readme.md"},
                  {"script.tsx", "script.tsx"},
                  {"ts", "ts"},
                  {"zip.txt", "zip.txt"},
                  {"sub/deeper", "/"},
                  {"sub/deeper/level.dat", "sub/deeper/level.dat"},
                  {"sub/empty", "/"}}},
        TreeCase{"RoutingByWholeNames",
                 {"MyBP/manifest.json", "MyBP/MyBP_notes.txt", "MyBP/MyBP/x.json", "MyRP/textures/a.png",
                  "MyBPx/a.txt", "other.txt"},
                 {std::nullopt, "MyBP", "MyRP"},
                 {{"behavior_packs", "/"},
                  {"behavior_packs/MyBP", "/"},
                  {"behavior_packs/MyBP/manifest.json", "MyBP/manifest.json"},
                  {"behavior_packs/MyBP/MyBP_notes.txt", "MyBP/MyBP_notes.txt"},
                  {"behavior_packs/MyBP/behavior_packs", "/"},
                  {"behavior_packs/MyBP/behavior_packs/MyBP", "/"},
                  {"behavior_packs/MyBP/behavior_packs/MyBP/x.json", "MyBP/MyBP/x.json"},
                  {"resource_packs", "/"},
                  {"resource_packs/MyRP", "/"},
                  {"resource_packs/MyRP/textures", "/"},
                  {"resource_packs/MyRP/textures/a.png", "MyRP/textures/a.png"},
                  {"MyBPx", "/"},
                  {"MyBPx/a.txt", "MyBPx/a.txt"},
                  {"other.txt", "other.txt"}}},
        TreeCase{"PrefixRemoval",
                 {"old_manifest.json", "keep_old_x.txt", "old_/inside.txt", "old_sub/old_a.txt", "old_../evil.txt",
                  "x../y"},
                 {"old_", std::nullopt, std::nullopt},
                 {{"manifest.json", "old_manifest.json"},
                  {"keep_old_x.txt", "keep_old_x.txt"},
                  {"inside.txt", "old_/inside.txt"},
                  {"sub", "/"},
                  {"sub/a.txt", "old_sub/old_a.txt"},
                  {"x..", "/"},
                  {"x../y", "x../y"}}},
        TreeCase{"SkippedFoldersAreJudgedByTheirListedName",
                 {"xbuild/a.txt", "build/b.txt"},
                 {"x", "build", std::nullopt},
                 {{"behavior_packs", "/"},
                  {"behavior_packs/build", "/"},
                  {"behavior_packs/build/a.txt", "xbuild/a.txt"}}}),
    [](const auto& info) { return std::string(info.param.label); });

// A missing source is not an error: the result is ok but holds false, and the target folder is not
// made.
TEST(CopyDir, MissingSourceLogsOneWarningAndCreatesNothing) {
  TempDir dir;
  // Must exist before the copy runs, since it gathers just what is logged during its own lifetime.
  LogCapture log;
  auto copied = copy_dir(dir.str("absent"), dir.str("out"), {});
  ASSERT_TRUE(copied.ok());
  EXPECT_FALSE(*copied);
  const CapturedRecord warning{LogLevel::warn, "app::copy_utils", "Source path does not exist: " + dir.str("absent")};
  // Matches the complete list, so a second record of whatever level would fail the test too.
  EXPECT_THAT(log.records(), ::testing::ElementsAre(warning));
  EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

// Each failure comes back as an error whose full text is compared, including the path and the
// system's wording.
TEST(CopyDir, StopsWithAnErrorThatNamesTheFailure) {
  struct Failure {
    const char* label;
    void (*arrange)(const fs::path& src);
    // A function rather than a fixed text, because the temporary folder's name differs on every
    // run and is part of the message.
    std::string (*expected)(const fs::path& src);
  };
  // In the last entry the hex escape in "bad\xff.png" ends at the dot, so the name holds the
  // single byte FF, which cannot occur in UTF-8. The expected message shows that byte as the four
  // characters \xFF, which keeps the message itself printable.
  const Failure failures[] = {
      {"SourceIsAFile", [](const fs::path& src) { write_file(src, "x"); },
       [](const fs::path& src) { return "cannot list folder " + src.string() + ": Not a directory"; }},
      {"BrokenLink",
       [](const fs::path& src) {
         fs::create_directories(src);
         // The link has a name but no file behind it, so listing the folder finds it and opening
         // it fails with "No such file or directory".
         fs::create_symlink("nowhere", src / "dangling.json");
       },
       [](const fs::path& src) {
         return "cannot open file " + (src / "dangling.json").string() + ": No such file or directory";
       }},
      {"NameNotUnicode", [](const fs::path& src) { write_file(src / "bad\xff.png", "x"); },
       [](const fs::path& src) { return "name bad\\xFF.png in folder " + src.string() + " is not valid Unicode"; }},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.label);
    // A new folder for each failure, so nothing arranged for one is still there for the next.
    TempDir dir;
    failure.arrange(dir.path() / "src");
    auto copied = copy_dir(dir.str("src"), dir.str("out"), {});
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error().message, failure.expected(dir.path() / "src"));
  }
}

// A link to a folder is copied as a real folder unless it leads to one that is still being copied
// further up, which would never end. Such a link is left out with a warning and the copy still
// succeeds.
TEST(CopyDir, LinksAreFollowedButNeverBackIntoAFolderBeingCopied) {
  TempDir dir;
  const fs::path src = dir.path() / "src";
  build_tree(src, {"a/f.txt", "shared/s.txt"});
  // Link targets are relative to the folder that holds the link, so ".." in "a" is the source
  // root, and "." below is "a" itself. Both are being copied when the link is met.
  fs::create_directory_symlink("..", src / "a" / "loop");
  fs::create_directory_symlink(".", src / "a" / "self");
  fs::create_directories(src / "b");
  // Leads to "src/shared", which is not above "src/b". It is therefore copied here as well as in
  // its own place, so having been seen once is no reason to skip a folder.
  fs::create_directory_symlink("../shared", src / "b" / "alias");
  fs::create_symlink("../shared/s.txt", src / "b" / "file_link.txt");
  LogCapture log;

  auto copied = copy_dir(src.string(), dir.str("out"), {});

  ASSERT_TRUE(copied.ok()) << copied.error().message;
  EXPECT_TRUE(*copied);
  // A link in the target would show up as "->", so the "/" and the file contents prove that real
  // folders and files were written. "b/alias/s.txt" and "b/file_link.txt" hold "shared/s.txt", the
  // path the file was built under.
  EXPECT_EQ(snapshot(dir.path() / "out"), (Tree{{"a", "/"},
                                               {"a/f.txt", "a/f.txt"},
                                               {"shared", "/"},
                                               {"shared/s.txt", "shared/s.txt"},
                                               {"b", "/"},
                                               {"b/alias", "/"},
                                               {"b/alias/s.txt", "shared/s.txt"},
                                               {"b/file_link.txt", "shared/s.txt"}}));
  std::vector<std::string> warnings;
  for (const auto& record : log.records()) {
    // Records of other levels are passed over, so the copy may log them without breaking this
    // test.
    if (record.level == LogLevel::warn) warnings.push_back(record.message);
  }
  const auto skipped = [](const fs::path& path) {
    return "Skipping folder " + path.string() + ": it leads back into a folder being copied";
  };
  // Compared without order, because a folder's entries are listed in no fixed order and either
  // link may be met first.
  EXPECT_THAT(warnings, ::testing::UnorderedElementsAre(skipped(src / "a" / "loop"), skipped(src / "a" / "self")));
}

// Covers a target that does not exist yet, one nested in a source subfolder and one that already
// holds a file. A copy that walked into its own output would keep finding new files to copy.
TEST(CopyDir, TargetInsideTheSourceIsNotCopiedIntoItself) {
  for (const char* inner : {"out", "sub/out", "existing"}) {
    SCOPED_TRACE(inner);
    TempDir dir;
    const fs::path src = dir.path() / "src";
    build_tree(src, {"f.txt", "sub/g.txt", "existing/stale.txt"});
    auto copied = copy_dir(src.string(), (src / inner).string(), {});
    ASSERT_TRUE(copied.ok()) << copied.error().message;
    EXPECT_TRUE(*copied);
    Tree tree = snapshot(src / inner);
    EXPECT_EQ(tree.count("f.txt"), 1u);
    EXPECT_EQ(tree.count("sub/g.txt"), 1u);
    for (const auto& [path, content] : tree) {
      // Searches for the target's own path within the target. For "sub/out", an entry such as
      // "sub/out/f.txt" would mean that the output had been copied into itself.
      EXPECT_EQ(path.find(std::string(inner) + "/"), std::string::npos) << path;
    }
  }
}

// The target is a link with another name for the source, so comparing the two path texts would not
// reveal that they are the same folder.
TEST(CopyDir, TargetThatIsTheSourceIsRefusedAndNothingIsEmptied) {
  TempDir dir;
  build_tree(dir.path() / "src", {"f.txt", "sub/g.txt"});
  fs::create_directory_symlink("src", dir.path() / "same");
  auto copied = copy_dir(dir.str("src"), dir.str("same"), {});
  ASSERT_FALSE(copied.ok());
  EXPECT_EQ(copied.error().message, "cannot copy folder " + dir.str("src") + " into itself");
  // Opening a file for writing with truncation before reading it through the other name would
  // leave it empty, so the content is checked and not just the error.
  EXPECT_EQ(read_file(dir.path() / "src" / "f.txt"), "f.txt");
}

TEST(CopyDir, ReplacesTargetFilesWhollyAndKeepsOtherFiles) {
  TempDir dir;
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  // 3 MiB and 17 bytes, 3145745 in all. The odd remainder makes the last piece a partial one for
  // any power-of-two block size above 1.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (char& c : big) c = static_cast<char>(random());
  write_file(dir.path() / "src" / "big.bin", big);
  write_file(dir.path() / "src" / "short.txt", "new");
  // Longer than the new content on purpose: if the target were overwritten without being cut, the
  // old tail would follow "new".
  write_file(dir.path() / "out" / "short.txt", "an older and much longer content");
  // Has no counterpart in the source and must survive, since the copy adds to a target folder and
  // does not mirror the source.
  write_file(dir.path() / "out" / "mine.txt", "kept");

  auto copied = copy_dir(dir.str("src"), dir.str("out"), {});

  ASSERT_TRUE(copied.ok()) << copied.error().message;
  EXPECT_EQ(snapshot(dir.path() / "out"), (Tree{{"big.bin", big}, {"short.txt", "new"}, {"mine.txt", "kept"}}));
}

TEST(CopyDir, CopiesContentOnlyNotModesOrTimes) {
  TempDir dir;
  const fs::path script = dir.path() / "src" / "run.sh";
  write_file(script, "#!/bin/sh\n");
  // Sets the execute bits for owner, group and others, so that a mode carried over would be seen
  // in the copy.
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  // About five years back (24 * 365 * 5 = 43800 hours), far enough that a preserved time cannot be
  // mistaken for a fresh one.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 5);
  fs::last_write_time(script, old_time);

  ASSERT_TRUE(copy_dir(dir.str("src"), dir.str("out"), {}).ok());

  const fs::path copy = dir.path() / "out" / "run.sh";
  EXPECT_EQ(read_file(copy), "#!/bin/sh\n");
  // Checks just the execute bits, because the read and write bits of a new file also depend on the
  // process's umask.
  EXPECT_EQ(fs::status(copy).permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
            fs::perms::none);
  // The day of margin tells a new time from the old one even if the file system rounds times.
  EXPECT_GT(fs::last_write_time(copy), old_time + std::chrono::hours(24));
}

// A folder that cannot be made is logged as an error, yet the copy carries on and returns true.
TEST(CopyDir, FolderThatCannotBeCreatedIsLoggedAndTheCopyGoesOn) {
  TempDir dir;
  // The tree holds an empty folder and no file, because a file under the blocked target would stop
  // the copy with an error.
  build_tree(dir.path() / "src", {"empty/"});
  write_file(dir.path() / "blocked", "a file where the target should be");
  LogCapture log;

  auto copied = copy_dir(dir.str("src"), dir.str("blocked"), {});

  ASSERT_TRUE(copied.ok()) << copied.error().message;
  EXPECT_TRUE(*copied);
  // ASSERT and not EXPECT, because the lines below index the first record.
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].level, LogLevel::error);
  EXPECT_EQ(log.records()[0].target, "app::copy_utils");
  EXPECT_EQ(log.records()[0].message, "Error creating directory " + dir.str("blocked") + "/empty: Not a directory");
}

// The same obstacle as in the previous test, but with a file to write. Failing to make the parent
// is just logged; creating the file then fails for the same reason, and that is the error
// returned.
TEST(CopyDir, ParentThatCannotBeCreatedIsLoggedThenTheFileStopsTheCopy) {
  TempDir dir;
  build_tree(dir.path() / "src", {"f.txt"});
  write_file(dir.path() / "blocked", "a file where the target should be");
  LogCapture log;

  auto copied = copy_dir(dir.str("src"), dir.str("blocked"), {});

  ASSERT_FALSE(copied.ok());
  EXPECT_EQ(copied.error().message, "cannot create file " + dir.str("blocked") + "/f.txt: Not a directory");
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].level, LogLevel::error);
  EXPECT_EQ(log.records()[0].message, "Error creating parent directory " + dir.str("blocked") + ": Not a directory");
}

}  // namespace
}  // namespace vellumark
