// The unpacking commands: what lands where, what is left out, what is reported, and that no
// name, link or damaged entry can write outside the target or pass for success.
#include "src/commands/decompress_commands.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>

#include "platform/base/fd.hpp"
#include "src/commands/command_invoke.hpp"
#include "tests/zip_reader/zip_fixture.hpp"

namespace vellumark {
namespace {

namespace fs = std::filesystem;
using namespace testing_zip;

// Builds small archives, unpacks them with the plain or the add-on command and compares the
// answer, the standard-error text and the files on disk. The Unpack fixture ties this together:
// archive() writes in.zip into a temporary folder, the unzip helpers unpack it into out/ beside
// it, and errors keeps what the last run printed. files_below() turns a tree into a sorted list,
// so one comparison shows both what arrived and what did not. The last suite goes through the
// invoke program to test the argument rules. Entries made by file() hold "x" unless told
// otherwise, hence the many "=x" in the expected lists.
FixtureEntry file(std::string name, std::string content = "x") { return FixtureEntry{std::move(name), std::move(content)}; }
// What makes the entry a folder is the separator at the end of its name, which the caller has to
// supply.
FixtureEntry folder(std::string name) { return FixtureEntry{std::move(name), ""}; }

// Every regular file below `root`, as "relative/path=content", sorted.
std::vector<std::string> files_below(const fs::path& root) {
  std::vector<std::string> found;
  // The iterator would throw on a missing root. Returning an empty list lets a test expect {} when
  // nothing was unpacked.
  if (!fs::exists(root)) return found;
  // The iterator does not descend into links to folders, so files reached only through such a link
  // are not listed.
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (item.is_regular_file()) found.push_back(fs::relative(item.path(), root).string() + "=" + read_file(item.path()));
  }
  // Directory order is unspecified, so the list is sorted by bytes and expected lists must be
  // written that way: capitals come before small letters, as in "Other/Top/c.txt" before "a.txt".
  std::sort(found.begin(), found.end());
  return found;
}

// GoogleTest creates a new object for each test, so neither the folder nor the captured text
// carries over from one test to the next.
class Unpack : public ::testing::Test {
 protected:
  // Always writes to the same name, so a second call in one test replaces the earlier archive, or
  // restores it after a run that deleted it.
  std::string archive(const FixtureArchive& fixture) {
    write_file(dir / "in.zip", build_zip(fixture));
    return (dir / "in.zip").string();
  }
  std::string archive(const std::vector<FixtureEntry>& entries) { return archive(FixtureArchive{entries}); }
  // The folder is not created here. That lets a test tell an unpacking that wrote nothing from one
  // that made an empty target.
  std::string target() const { return (dir / "out").string(); }

  // Runs the plain command and keeps what it wrote to standard error.
  bool unzip_archive(const FixtureArchive& fixture, std::optional<std::string> prefix = std::nullopt,
                     bool delete_file = false) {
    return unzip_path(archive(fixture), std::move(prefix), delete_file);
  }
  bool unzip(const std::vector<FixtureEntry>& entries, std::optional<std::string> prefix = std::nullopt,
             bool delete_file = false) {
    return unzip_archive(FixtureArchive{entries}, std::move(prefix), delete_file);
  }
  // Every plain helper ends here. Only one capture of standard error can be active at a time, so
  // the command's text is collected right after the call and before any assertion can print.
  bool unzip_path(const std::string& path, std::optional<std::string> prefix = std::nullopt, bool delete_file = false) {
    ::testing::internal::CaptureStderr();
    // The last two values are the selection: no restriction to the prefix and no exclusions. Tests
    // that need them call the command directly.
    const bool answer = decompress_zip_file({path, target(), delete_file, std::move(prefix), false, {}});
    // Replaces the text of the previous run, so errors speaks only of the latest unpacking.
    errors = ::testing::internal::GetCapturedStderr();
    return answer;
  }

  bool unzip_addon(const std::vector<FixtureEntry>& entries, std::optional<std::string> bp,
                   std::optional<std::string> rp) {
    const std::string path = archive(entries);
    ::testing::internal::CaptureStderr();
    // The two empty lists are the further behavior and resource pack names; only the single names
    // bp and rp are under test in this helper.
    const bool answer = decompress_addon_zip_file({path, target(), false, std::nullopt, std::move(bp), std::move(rp), {}, {}});
    errors = ::testing::internal::GetCapturedStderr();
    return answer;
  }

  TempDir dir;
  std::string errors;
};

TEST_F(Unpack, WritesFilesAndFoldersWithBackslashAsSeparator) {
  EXPECT_TRUE(unzip({folder("empty/"), folder("win\\folder\\"), file("a/b/c.txt", "abc"), file("w\\x.txt", "wx"),
                     file("top.txt", "top")}));
  EXPECT_EQ(errors, "");
  // Folders do not appear in this list, which is why the two empty ones are checked on their own
  // below.
  EXPECT_EQ(files_below(target()), (std::vector<std::string>{"a/b/c.txt=abc", "top.txt=top", "w/x.txt=wx"}));
  EXPECT_TRUE(fs::is_directory(dir / "out/empty"));
  EXPECT_TRUE(fs::is_directory(dir / "out/win/folder"));
}

TEST_F(Unpack, LeavesOutMacMetadata) {
  // Beyond the __MACOSX folder, names starting with "._" and plain .DS_Store files, the last entry
  // only contains ".DS_Store" inside a longer name, and it is left out as well.
  EXPECT_TRUE(unzip({file("pack/a.txt"), folder("__MACOSX/"), file("__MACOSX/pack/._a.txt"), file("pack/._b.txt"),
                     file("pack/.DS_Store"), file(".DS_Store"), file("pack/sub/x.DS_Store.txt")}));
  EXPECT_EQ(files_below(target()), (std::vector<std::string>{"pack/a.txt=x"}));
  EXPECT_FALSE(fs::exists(dir / "out/__MACOSX"));
}

TEST_F(Unpack, RemovesTheLeadingTextOnlyAtTheStart) {
  // The entry "Top/" is nothing but the prefix and leaves no name to create. "Other/Top/c.txt"
  // holds the same text further in and keeps its full name.
  EXPECT_TRUE(unzip({folder("Top/"), file("Top/a.txt"), file("Top/sub/b.txt"), file("Other/Top/c.txt")}, "Top/"));
  EXPECT_EQ(files_below(target()), (std::vector<std::string>{"Other/Top/c.txt=x", "a.txt=x", "sub/b.txt=x"}));
}

// The texts in lands must be in byte order, because they are compared with the sorted list from
// files_below().
struct SelectCase {
  const char* name;
  std::optional<std::string> prefix;
  bool only_prefix;
  std::vector<std::string> excluded;
  std::vector<std::string> lands;
};

void PrintTo(const SelectCase& c, std::ostream* out) { *out << c.name; }

// Derives from the fixture to use its folder and helpers, and adds only the parameter. The same
// pattern serves the other parameterized suites built on Unpack.
class Selecting : public Unpack, public ::testing::WithParamInterface<SelectCase> {};

// One archive holding a world with its packs beside a second pack, as a picked add-on or
// template may: only one pack's entries are wanted, minus the folders another writer fills.
TEST_P(Selecting, UnpacksOnlyTheChosenEntries) {
  // Three names probe the edges of matching: "World/db\\001.ldb" mixes separators, "World/dbx.txt"
  // shares letters with the db folder without being in it, and "Other/World/c.txt" has the prefix
  // in the wrong place.
  const std::string path = archive({folder("World/"), file("World/level.dat"), file("World/db/000.ldb"),
                                    file("World/db\\001.ldb"), file("World/behavior_packs/bp/manifest.json"),
                                    file("World/dbx.txt"), file("Other/World/c.txt"), file("top.txt")});
  ::testing::internal::CaptureStderr();
  const bool answer = decompress_zip_file(
      {path, target(), false, GetParam().prefix, GetParam().only_prefix, GetParam().excluded});
  errors = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(answer) << errors;
  EXPECT_EQ(files_below(target()), GetParam().lands);
}

// Exclusions are compared with the name that remains once the prefix is gone: with "World/"
// removed, "db\\" matches db/000.ldb and db/001.ldb but not dbx.txt. An exclusion is plain leading
// text, so "top" drops top.txt. Asking for the prefix alone without giving one selects nothing,
// while an empty exclusion is ignored, although every name begins with empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, Selecting,
    ::testing::Values(
        SelectCase{"EverythingByDefault", "World/", false, {},
                   {"Other/World/c.txt=x", "behavior_packs/bp/manifest.json=x", "db/000.ldb=x", "db/001.ldb=x",
                    "dbx.txt=x", "level.dat=x", "top.txt=x"}},
        SelectCase{"OnlyThePrefix", "World/", true, {},
                   {"behavior_packs/bp/manifest.json=x", "db/000.ldb=x", "db/001.ldb=x", "dbx.txt=x",
                    "level.dat=x"}},
        SelectCase{"ExcludedFoldersWithEitherSeparator", "World/", true, {"db\\", "behavior_packs/"},
                   {"dbx.txt=x", "level.dat=x"}},
        SelectCase{"ExcludedOnlyAtTheStartOfTheName", std::nullopt, false, {"World/db/", "top"},
                   {"Other/World/c.txt=x", "World/behavior_packs/bp/manifest.json=x", "World/dbx.txt=x",
                    "World/level.dat=x"}},
        SelectCase{"OnlyThePrefixWithoutOneTakesNothing", std::nullopt, true, {}, {}},
        SelectCase{"AnEmptyExclusionLeavesNothingOut", "World/", true, {""},
                   {"behavior_packs/bp/manifest.json=x", "db/000.ldb=x", "db/001.ldb=x", "dbx.txt=x",
                    "level.dat=x"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RouteCase {
  const char* name;
  std::optional<std::string> bp;
  std::optional<std::string> rp;
  std::string entry;
  std::string lands;
};

void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

// Each case unpacks a single entry, so the one line expected in the target shows exactly where
// that entry was sent.
class Routing : public Unpack, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(Routing, RoutesWholeComponentsOnly) {
  EXPECT_TRUE(unzip_addon({file(GetParam().entry)}, GetParam().bp, GetParam().rp));
  EXPECT_EQ(files_below(target()), (std::vector<std::string>{GetParam().lands + "=x"}));
}

// The kind's folder is inserted in front of the matching component, which may stand deeper:
// "Pack/MyBP/x" becomes "Pack/behavior_packs/MyBP/x". The behavior name is tried first, even when
// the resource name stands earlier in the path, as "MyRP/MyBP/x" shows. An empty behavior name
// matches at the very start and sends everything to behavior_packs/, which differs from giving no
// name at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, Routing,
    ::testing::Values(RouteCase{"Behavior", "MyBP", "MyRP", "MyBP/manifest.json", "behavior_packs/MyBP/manifest.json"},
                      RouteCase{"Resource", "MyBP", "MyRP", "MyRP/textures/a.png", "resource_packs/MyRP/textures/a.png"},
                      RouteCase{"Neither", "MyBP", "MyRP", "other/a.txt", "other/a.txt"},
                      RouteCase{"Nested", "MyBP", "MyRP", "Pack/MyBP/x", "Pack/behavior_packs/MyBP/x"},
                      RouteCase{"BehaviorFirst", "MyBP", "MyRP", "MyRP/MyBP/x", "MyRP/behavior_packs/MyBP/x"},
                      RouteCase{"PartOfAName", "MyBP", "MyRP", "MyBPextra/x", "MyBPextra/x"},
                      RouteCase{"NameEndsWithIt", "BP", std::nullopt, "OldBP/x", "OldBP/x"},
                      RouteCase{"EmptyBehaviorName", "", std::nullopt, "a/b.txt", "behavior_packs/a/b.txt"},
                      RouteCase{"NoneGiven", std::nullopt, std::nullopt, "MyBP/x", "MyBP/x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Unpack, EveryListedPackOfAKindIsRoutedBesideTheSingleNames) {
  // "Mobs_BP_notes.txt" begins like a listed pack but is not that folder, so it stays at the top.
  const std::string path = archive({file("Tools_BP/manifest.json", "t"), file("Mobs_BP/entities/a.json", "m"),
                                    file("Tools_RP/textures/a.png", "r"), file("Mobs_BP_notes.txt", "n"),
                                    file("Packs/Tools_BP/x", "p")});
  ::testing::internal::CaptureStderr();
  // A listed name may span several steps. "Packs/Tools_BP" matches as a whole and gives
  // behavior_packs/Packs/Tools_BP/x; the single name Tools_BP alone would have given
  // Packs/behavior_packs/Tools_BP/x.
  const bool answer = decompress_addon_zip_file(
      {path, target(), false, std::nullopt, "Tools_BP", "Tools_RP", {"Mobs_BP", "Packs/Tools_BP"}, {"Tools_RP"}});
  errors = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(answer) << errors;
  EXPECT_EQ(files_below(target()), (std::vector<std::string>{"Mobs_BP_notes.txt=n",
                                                             "behavior_packs/Mobs_BP/entities/a.json=m",
                                                             "behavior_packs/Packs/Tools_BP/x=p",
                                                             "behavior_packs/Tools_BP/manifest.json=t",
                                                             "resource_packs/Tools_RP/textures/a.png=r"}));
}

TEST_F(Unpack, NamesThatLeaveTheTargetAreNotWrittenAnywhere) {
  // Stands beside the target folder, exactly where "../canary.txt" would lead from inside it.
  write_file(dir / "canary.txt", "canary");
  // Covers steps to the parent folder at the start and after a real folder, absolute names, and
  // drive letters with and without a slash, with both separators. The last name is built with its
  // length of 12 because a plain literal would end at the zero byte.
  const std::vector<std::string> unsafe{"../canary.txt", "../../escaped.txt", "a/../../canary.txt",
                                        "..\\canary.txt", "a\\..\\..\\canary.txt", "/abs.txt",
                                        "\\abs.txt", "C:/drive.txt", "c:drive.txt", "C:\\drive.txt",
                                        std::string("nul\0byte.txt", 12)};
  std::vector<FixtureEntry> entries;
  for (const std::string& name : unsafe) entries.push_back(file(name, "evil"));
  entries.push_back(file("kept.txt", "kept"));
  // Left out on purpose, so no failure.
  EXPECT_TRUE(unzip(entries));
  EXPECT_EQ(errors, "");
  EXPECT_EQ(read_file(dir / "canary.txt"), "canary");
  // Lists the whole temporary folder and not just the target, so a file written beside out/ would
  // show up. The archive is expected with its own content for that reason.
  EXPECT_EQ(files_below(dir.path()), (std::vector<std::string>{"canary.txt=canary", "in.zip=" + read_file(dir / "in.zip"),
                                                               "out/kept.txt=kept"}));
}

TEST_F(Unpack, NeverFollowsALinkAlreadyInTheTarget) {
  fs::create_directories(dir / "outside");
  write_file(dir / "outside/canary.txt", "canary");
  fs::create_directories(dir / "out");
  // Two kinds of link are set up: one to a folder, which entries would have to pass through, and
  // one at the very name of an entry.
  fs::create_directory_symlink(dir / "outside", dir / "out/linked");
  fs::create_symlink(dir / "outside/canary.txt", dir / "out/file.txt");
  // The answer is false because of the entries below linked/; file.txt is still written.
  EXPECT_FALSE(unzip({file("linked/evil.txt", "evil"), file("linked/canary.txt", "evil"), folder("linked/sub/"),
                      file("file.txt", "replaced")}));
  EXPECT_EQ(files_below(dir / "outside"), (std::vector<std::string>{"canary.txt=canary"}));
  // The link at a file's own name is replaced by the file.
  EXPECT_FALSE(fs::is_symlink(dir / "out/file.txt"));
  EXPECT_EQ(read_file(dir / "out/file.txt"), "replaced");
  const std::string out = target();
  // A file entry below the link gives two lines, one for its parent folder and one for itself,
  // while the folder entry gives one. The lines follow the order of the archive.
  EXPECT_EQ(errors, "Error creating parent directory " + out + "/linked: Not a directory\n"
                    "Error creating file " + out + "/linked/evil.txt: Not a directory\n"
                    "Error creating parent directory " + out + "/linked: Not a directory\n"
                    "Error creating file " + out + "/linked/canary.txt: Not a directory\n"
                    "Error creating directory " + out + "/linked/sub: Not a directory\n");
}

TEST_F(Unpack, FailedEntriesAreReportedAndKeepTheArchive) {
  FixtureEntry bad_crc = file("bad.txt", "data");
  // Replaces the checksum that the fixture would otherwise compute, so the data is whole but does
  // not match it.
  bad_crc.crc = 1;
  FixtureEntry unknown = file("unknown.bin", "data");
  unknown.method = 99;
  FixtureEntry encrypted = file("secret.txt", "data");
  encrypted.flags = 1;
  // Deletion is requested here, so the archive that is still present below shows that a failure
  // overrides the request.
  EXPECT_FALSE(unzip({bad_crc, unknown, encrypted, file("good.txt", "good")}, std::nullopt, true));
  const std::string out = target();
  // The wording shows how far each entry got. A wrong checksum is found only after the data has
  // been copied, whereas an unknown method and encryption are found when the entry is opened.
  EXPECT_EQ(errors, "Error copying file " + out + "/bad.txt: the entry's CRC-32 does not match its data\n"
                    "Error opening entry unknown.bin: unsupported compression method 99\n"
                    "Error opening entry secret.txt: the entry is encrypted\n");
  EXPECT_TRUE(fs::exists(dir / "in.zip"));
  // The work went on past the failures; a file that could not be opened is not created.
  EXPECT_EQ(read_file(dir / "out/good.txt"), "good");
  EXPECT_FALSE(fs::exists(dir / "out/unknown.bin"));
}

// The page is told why when the cause is one the creator can act on, through the command's answer.
TEST_F(Unpack, AFullDiskIsAnsweredAsItsCause) {
  const std::string path = archive({file("a.txt", "aaaa"), file("b.txt", "bbbb")});
  // Starts as a copy of the current table, so only write is replaced and opening, closing and the
  // rest go on working.
  FdSyscalls full = fd_syscalls();
  full.write = [](int, const void*, std::size_t) -> ssize_t {
    // A failed write reports through errno, and the cause in the answer is derived from this
    // number.
    errno = ENOSPC;
    return -1;
  };
  // Declared outside the block so that it can be checked after the block ends. The error it starts
  // with would show up in the message if the command had never assigned it.
  Result<Json> answer = make_error("not run");
  {
    ScopedFdSyscalls scoped(full);
    ::testing::internal::CaptureStderr();
    answer = invoke_command_blocking("decompress_zip_file", Json{{"filePath", path}, {"fileTargetPath", target()},
                                                                 {"deleteFile", false}});
    errors = ::testing::internal::GetCapturedStderr();
  }
  ASSERT_FALSE(answer.ok());
  // The answer names the first failed entry, a.txt, followed by the system's text and the cause in
  // a fixed form.
  EXPECT_EQ(answer.error().message, "Error copying file " + target() + "/a.txt: " + system_error_text(ENOSPC) +
                                        " (cause: disk-full)");
  // The second failure is not part of the answer but must still reach standard error.
  EXPECT_NE(errors.find("b.txt"), std::string::npos) << errors;
}

TEST_F(Unpack, AFailureWithoutAKnownCauseStaysAPlainFalse) {
  FixtureEntry bad_crc = file("bad.txt", "data");
  bad_crc.crc = 1;
  const std::string path = archive({bad_crc});
  ::testing::internal::CaptureStderr();
  Result<Json> answer = invoke_command_blocking("decompress_zip_file", Json{{"filePath", path}, {"fileTargetPath", target()},
                                                                            {"deleteFile", false}});
  errors = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  // The call as such succeeds and its value is false. Only a failure with a cause to name, like
  // the full disk above, becomes an error.
  EXPECT_EQ(*answer, Json(false));
}

TEST_F(Unpack, ReportsFoldersAndFilesThatCannotBeCreated) {
  // A file occupies the name that the archive wants for a folder.
  write_file(dir / "out/taken", "a file");
  EXPECT_FALSE(unzip({folder("taken/"), file("taken/inner.txt"), file("ok.txt")}));
  const std::string out = target();
  // Three lines come from two entries: one from the folder, two from the file inside it. The old
  // file at that name stays, and ok.txt still arrives.
  EXPECT_EQ(errors, "Error creating directory " + out + "/taken: Not a directory\n"
                    "Error creating parent directory " + out + "/taken: Not a directory\n"
                    "Error creating file " + out + "/taken/inner.txt: Not a directory\n");
  EXPECT_EQ(read_file(dir / "out/taken"), "a file");
  EXPECT_TRUE(fs::exists(dir / "out/ok.txt"));
}

TEST_F(Unpack, ReplacesExistingFilesAndKeepsTheOthers) {
  write_file(dir / "out/a.txt", "old");
  // A file that the archive does not mention; unpacking adds to the target and does not clear it.
  write_file(dir / "out/other.txt", "other");
  EXPECT_TRUE(unzip({file("a.txt", "new")}));
  EXPECT_EQ(files_below(target()), (std::vector<std::string>{"a.txt=new", "other.txt=other"}));
}

// One would replace the other: the archive is refused before either is written.
TEST_F(Unpack, TwoEntriesOfOneNameAreRefused) {
  // The entry between the two equal names has no conflict of its own, yet it must not be written
  // either, since the check covers the archive as a whole.
  EXPECT_FALSE(unzip({file("same.txt", "first"), file("dir/x", "1"), file("same.txt", "second")}));
  // Entries are counted from 1 in the message, so the first and the last of the three are 1 and 3.
  EXPECT_NE(errors.find("the entries \"same.txt\" (entry 1) and \"same.txt\" (entry 3) would be written to one place"),
            std::string::npos)
      << errors;
  EXPECT_FALSE(fs::exists(dir / "out/same.txt"));
  EXPECT_FALSE(fs::exists(dir / "out/dir"));
}

TEST_F(Unpack, ManyEntriesAllArriveIntact) {
  // Enough entries to be written by several threads where the machine has them.
  std::vector<FixtureEntry> entries;
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt";
    // Sizes run from 0 to 11063 bytes, and the letter changes from file to file. For i = 10 the
    // entry is d3/f10.txt with 370 times "k", so mixed-up data between entries would be noticed.
    const std::string content = std::string(static_cast<std::size_t>(i * 37), 'a' + i % 26);
    // Method 8 is deflate in the ZIP format, so the third and fourth values have to agree.
    entries.push_back(FixtureEntry{name, content, 8, deflate_raw(content)});
    expected.push_back(name + "=" + content);
  }
  FixtureEntry bad = file("d3/bad.txt", "bad");
  bad.crc = 7;
  // Placed in the middle, so that entries on both sides must survive the failure.
  entries.insert(entries.begin() + 150, bad);
  EXPECT_FALSE(unzip(entries));
  std::sort(expected.begin(), expected.end());
  // The damaged file stays in the target with the data that was copied, so it belongs in the
  // expected list. The search for its place needs the list sorted, which the line above ensures.
  expected.insert(std::lower_bound(expected.begin(), expected.end(), "d3/bad.txt=bad"), "d3/bad.txt=bad");
  EXPECT_EQ(files_below(target()), expected);
  // Exactly one line may appear, however the work was divided.
  EXPECT_EQ(errors, "Error copying file " + target() + "/d3/bad.txt: the entry's CRC-32 does not match its data\n");
}

TEST_F(Unpack, DeletesTheArchiveOnlyWhenAskedAndAllArrived) {
  EXPECT_TRUE(unzip({file("a.txt")}, std::nullopt, true));
  EXPECT_FALSE(fs::exists(dir / "in.zip"));
  // The archive is written anew after the first run deleted it, and a.txt is already in the
  // target, so this run also replaces a file.
  EXPECT_TRUE(unzip({file("a.txt")}, std::nullopt, false));
  EXPECT_TRUE(fs::exists(dir / "in.zip"));
}

TEST_F(Unpack, AnArchiveThatCannotBeDeletedIsReportedAndTheAnswerStaysTrue) {
  // A descriptor's name under /proc opens the archive but cannot be unlinked, even by root.
  const std::string path = archive({file("a.txt", "a")});
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The alias resolves through the open descriptor, so the descriptor must stay open until the
  // command has returned.
  const std::string alias = "/proc/self/fd/" + std::to_string(fd);
  ::testing::internal::CaptureStderr();
  const bool answer = decompress_zip_file({alias, target(), true, std::nullopt, false, {}});
  errors = ::testing::internal::GetCapturedStderr();
  ::close(fd);
  // Everything arrived by then, so a failed deletion is reported but does not change the answer.
  EXPECT_TRUE(answer);
  // The reason after the colon is left open; the count of newlines below makes sure that there is
  // only one line.
  EXPECT_TRUE(errors.starts_with("Error deleting file " + alias + ": ")) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
  EXPECT_EQ(read_file(dir / "out/a.txt"), "a");
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(Unpack, AnEmptyArchiveCreatesNothing) {
  // Having no entries counts as success, so the archive is deleted as requested although the
  // target was never made.
  EXPECT_TRUE(unzip({}, std::nullopt, true));
  EXPECT_FALSE(fs::exists(target()));
  EXPECT_FALSE(fs::exists(dir / "in.zip"));
  EXPECT_EQ(errors, "");
}

TEST_F(Unpack, AnArchiveThatCannotBeReadAnswersFalseQuietly) {
  write_file(dir / "bad.zip", "not a zip");
  // One path holds something that is not an archive and the other does not exist. Both are to look
  // the same to the caller.
  for (const std::string& path : {(dir / "bad.zip").string(), (dir / "missing.zip").string()}) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(decompress_zip_file({path, target(), true, std::nullopt, false, {}}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
  // Deletion was requested in the loop, but a file that could not be read as an archive is kept.
  EXPECT_TRUE(fs::exists(dir / "bad.zip"));
  EXPECT_FALSE(fs::exists(target()));
}

TEST_F(Unpack, AnArchiveThatDeclaresMoreThanTheDiskHoldsIsRefusedBeforeWriting) {
  // One ZIP64 entry claiming an exabyte, and thousands of entries of just under 4 GiB each.
  FixtureEntry huge{"huge.bin", "tiny", 8, deflate_raw("tiny"), 0, {}, std::uint64_t{1} << 60, true};
  std::vector<FixtureEntry> many;
  for (int i = 0; i < 5000; ++i) {
    // The size 0xfffffffe is the largest that a plain record can state, because 0xffffffff tells
    // readers to look in the ZIP64 field.
    many.push_back(FixtureEntry{"part" + std::to_string(i), "tiny", 8, deflate_raw("tiny"), 0, {}, 0xfffffffeu});
  }
  for (const std::vector<FixtureEntry>& entries : {std::vector<FixtureEntry>{file("first.txt"), huge}, many}) {
    // The list of two needs 2^60 bytes for the huge entry plus 1 for the "x" in first.txt. The
    // long list needs 5000 times 4294967294, which is 21474836470000 bytes: no single entry is
    // extreme there, only the sum.
    const std::uint64_t needed = entries.size() == 2 ? (std::uint64_t{1} << 60) + 1 : 5000ull * 0xfffffffeu;
    EXPECT_FALSE(unzip(entries, std::nullopt, true));
    // The free space itself varies from machine to machine.
    const std::string before = "Error unpacking " + (dir / "in.zip").string() + ": its files need " +
                               std::to_string(needed) + " bytes but " + target() + " has only ";
    const std::string after = " bytes free\n";
    // Both ends are checked before the middle is cut out, because the subtraction below would wrap
    // around on a shorter text.
    ASSERT_TRUE(errors.starts_with(before) && errors.ends_with(after)) << errors;
    // What lies between the two fixed parts must be digits only, which checks the number without
    // knowing its value.
    const std::string free = errors.substr(before.size(), errors.size() - before.size() - after.size());
    EXPECT_TRUE(!free.empty() && free.find_first_not_of("0123456789") == std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(target()));
    EXPECT_TRUE(fs::exists(dir / "in.zip"));
  }
}

TEST_F(Unpack, AnEntryThatInflatesPastItsDeclaredSizeStopsThere) {
  const std::string zeros(8u << 20, '\0');
  // The data inflates to 8388608 bytes, while the record declares 1000.
  FixtureEntry bomb{"bomb.bin", zeros, 8, deflate_raw(zeros), 0, {}, 1000};
  EXPECT_FALSE(unzip({bomb, file("after.txt", "after")}, std::nullopt, true));
  EXPECT_EQ(errors, "Error copying file " + target() + "/bomb.bin: the entry's data runs past its declared size\n");
  // Output stops at the declared size, so the cut-off file keeps exactly 1000 bytes and cannot
  // grow to the real length of the data. The entry counts as failed, but the next one is still
  // unpacked.
  EXPECT_EQ(fs::file_size(dir / "out/bomb.bin"), 1000u);
  EXPECT_EQ(read_file(dir / "out/after.txt"), "after");
  EXPECT_TRUE(fs::exists(dir / "in.zip"));
}

struct DamagedCase {
  const char* name;
  FixtureArchive archive;
};

void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

// In these archives the entries are intact and the directory that lists them is wrong, so the
// refusal has to come before anything is written.
class DamagedDirectory : public Unpack, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedDirectory, WritesNothingAndKeepsTheArchive) {
  EXPECT_FALSE(unzip_archive(GetParam().archive, std::nullopt, true));
  // A directory that does not add up is treated like an unreadable archive: the answer is false
  // and nothing is printed.
  EXPECT_EQ(errors, "");
  EXPECT_FALSE(fs::exists(target()));
  EXPECT_TRUE(fs::exists(dir / "in.zip"));
}

// Zeros compress to a small fraction of their size, so repeated records would multiply a little
// data into a lot of output.
const std::string MEGABYTE_OF_ZEROS(1u << 20, '\0');

// In the first case the closing 9 adds nine further records to the one entry, which makes ten. In
// the other two the closing 1 is the count the end record claims for two entries, and the flag
// before it selects the ZIP64 form.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedDirectory,
    ::testing::Values(
        // Ten records of one entry's data would write it ten times over.
        DamagedCase{"RecordsShareData",
                    {{FixtureEntry{"zeros.bin", MEGABYTE_OF_ZEROS, 8, deflate_raw(MEGABYTE_OF_ZEROS)}}, false, {}, {}, 9}},
        // An end record that counts fewer entries than the directory holds would hide the rest.
        DamagedCase{"EndRecordCountsTooFew", {{FixtureEntry{"a.txt", "a"}, FixtureEntry{"b.txt", "b"}}, false, 1}},
        DamagedCase{"Zip64EndRecordCountsTooFew", {{FixtureEntry{"a.txt", "a"}, FixtureEntry{"b.txt", "b"}}, true, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Unpack, AnEntryNamedLikeTheArchiveInItsOwnFolderLeavesTheArchiveWhole) {
  fs::create_directories(dir / "out");
  // The archive lies inside the target this time, and one of its entries would land on the archive
  // itself while it is still being read.
  write_file(dir / "out/pack.zip", build_zip({{file("first.txt", "first"), file("pack.zip", "overwritten"),
                                              file("sub/last.txt", "last")}}));
  const std::string before = read_file(dir / "out/pack.zip");
  EXPECT_FALSE(unzip_path((dir / "out/pack.zip").string(), std::nullopt, true));
  // Only that entry is refused. The ones before and after it are written, and the failure also
  // keeps the archive from being deleted.
  EXPECT_EQ(errors, "Error creating file " + target() + "/pack.zip: it is the archive being unpacked\n");
  EXPECT_EQ(read_file(dir / "out/pack.zip"), before);
  EXPECT_EQ(read_file(dir / "out/first.txt"), "first");
  EXPECT_EQ(read_file(dir / "out/sub/last.txt"), "last");
}

TEST_F(Unpack, AHardLinkInTheTargetIsReplacedNotWrittenThrough) {
  struct Case {
    const char* label;
    FixtureEntry entry;
    bool answer;
    std::string lands;  // what the target name holds afterwards
  };
  FixtureEntry bad_crc = file("linked.txt", "replaced");
  bad_crc.crc = 1;
  // The second case fails its checksum after the data has been copied. The new content still takes
  // the name, so both cases expect "replaced" and differ only in the answer.
  const Case cases[] = {{"Whole", file("linked.txt", "replaced"), true, "replaced"},
                        {"FailedPartWay", bad_crc, false, "replaced"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Both cases share one temporary folder, so the target is cleared to give each a fresh link.
    fs::remove_all(dir / "out");
    write_file(dir / "outside.txt", "canary");
    fs::create_directories(dir / "out");
    // Both names now refer to one file. Opening the target name and writing into it would change
    // outside.txt as well.
    fs::create_hard_link(dir / "outside.txt", dir / "out/linked.txt");
    EXPECT_EQ(unzip({c.entry}), c.answer) << errors;
    EXPECT_EQ(read_file(dir / "outside.txt"), "canary");
    EXPECT_EQ(read_file(dir / "out/linked.txt"), c.lands);
    // A count of 1 on each side proves that the names no longer share a file: the entry was
    // written as a new one that took over the name.
    EXPECT_EQ(fs::hard_link_count(dir / "out/linked.txt"), 1u);
    EXPECT_EQ(fs::hard_link_count(dir / "outside.txt"), 1u);
    // No temporary file is left behind.
    EXPECT_EQ(files_below(target()), (std::vector<std::string>{"linked.txt=" + c.lands}));
  }
}

// Unpacking into a project that already has the pack: what stands at an entry's name is
// replaced by a new file or refused, and nothing is written through it.
TEST_F(Unpack, WhatStandsAtAnEntrysNameIsReplacedOrRefused) {
  struct Case {
    const char* label;
    // Puts the obstacle at the entry's name; outside is the file that must stay unchanged whatever
    // is placed. The lambdas below capture nothing and therefore convert to this plain function
    // pointer.
    void (*place)(const fs::path& at, const fs::path& outside);
    bool answer;
    const char* error;  // what the failure line ends with; nullptr for none
  };
  // Files and links, even a dangling one, give way to the new file. A folder and a named pipe are
  // refused with different reasons, and the folder is not emptied to make room.
  const Case cases[] = {
      {"File", [](const fs::path& at, const fs::path&) { write_file(at, "an old, longer content"); }, true, nullptr},
      {"ReadOnlyFile",
       [](const fs::path& at, const fs::path&) {
         write_file(at, "old");
         // Read permission alone does not protect the file: replacing a name needs write access to
         // its folder and not to the old file.
         fs::permissions(at, fs::perms::owner_read);
       },
       true, nullptr},
      {"LinkToAFileOutside", [](const fs::path& at, const fs::path& outside) { fs::create_symlink(outside, at); }, true,
       nullptr},
      {"DanglingLink", [](const fs::path& at, const fs::path&) { fs::create_symlink("nowhere", at); }, true, nullptr},
      {"Folder", [](const fs::path& at, const fs::path&) { fs::create_directories(at / "kept"); }, false,
       ": Is a directory\n"},
      {"NamedPipe", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, false,
       ": not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    write_file(dir / "outside.txt", "canary");
    // Runs before the open below, which uses O_NONBLOCK because opening a named pipe for reading
    // would otherwise wait for a writer.
    c.place(dir / "out/a.txt", dir / "outside.txt");
    // A reader that has the old file open keeps reading the old file: it is not emptied under it.
    const int reader = ::open((dir / "out/a.txt").c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_EQ(unzip({file("a.txt", "new")}), c.answer) << errors;
    EXPECT_EQ(read_file(dir / "outside.txt"), "canary");
    if (c.error == nullptr) {
      EXPECT_EQ(errors, "");
      EXPECT_FALSE(fs::is_symlink(dir / "out/a.txt"));
      EXPECT_EQ(read_file(dir / "out/a.txt"), "new");
      // Only this case has known old content behind the descriptor; the others just need the
      // descriptor closed.
      if (reader >= 0 && std::string(c.label) == "File") {
        char old[8] = {};
        // The old text is "an old, longer content". Its first six bytes are still readable through
        // the old descriptor, although the name already holds "new".
        EXPECT_EQ(::pread(reader, old, 6, 0), 6);
        EXPECT_EQ(std::string(old, 6), "an old");
      }
    } else {
      EXPECT_EQ(errors, "Error creating file " + target() + "/a.txt" + c.error);
    }
    // There is no descriptor for the dangling link, since opening it fails and gives -1.
    if (reader >= 0) ::close(reader);
  }
}

TEST_F(Unpack, ANamedPipeAsTheArchiveIsRefusedWithoutWaiting) {
  const fs::path pipe = dir / "pipe.zip";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Unpacking runs on a thread of its own so that a blocked open shows up as a timeout instead of
  // hanging the test run. The captured references stay valid because get() below waits for the
  // thread.
  auto unpacking = std::async(std::launch::async, [&] { return unzip_path(pipe.string(), std::nullopt, true); });
  if (unpacking.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Unblock the open so that the test can end.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    // Records the failure without leaving the test, because the thread must still be collected.
    ADD_FAILURE() << "unpacking a named pipe blocked";
    // Closing the only writer lets a reader that was waiting on the pipe see the end of its data.
    if (writer >= 0) ::close(writer);
  }
  EXPECT_FALSE(unpacking.get());
  EXPECT_EQ(errors, "");
  // Deletion was requested, but an archive that was refused is kept, whatever kind of file it is.
  EXPECT_TRUE(fs::exists(pipe));
  EXPECT_FALSE(fs::exists(target()));
}

TEST_F(Unpack, CodePage437NamesFromPythonLandAsUtf8) {
  // zipfile writes non-ASCII names as UTF-8; older tools wrote code page 437 without the flag,
  // which is what the patched encoder below does.
  write_file(dir / "make.py",
             "import zipfile\n"
             "zipfile.ZipInfo._encodeFilenameFlags = lambda self: (self.filename.encode('cp437'), self.flag_bits)\n"
             "with zipfile.ZipFile('in.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
             "    z.writestr('P\\u00e2t\\u00e9/\\u00d1and\\u00fa \\u00bd.txt', b'content')\n");
  // The script writes in.zip by a relative name, so it has to run inside the temporary folder.
  // This test needs python3 on the search path.
  ASSERT_TRUE(run("cd '" + dir.path().string() + "' && python3 make.py")) << "python3 zipfile";
  EXPECT_TRUE(unzip_path((dir / "in.zip").string()));
  EXPECT_EQ(errors, "");
  // The five non-ASCII characters were stored as one byte each in code page 437 and must come out
  // as UTF-8, in the folder's name as well as in the file's.
  EXPECT_EQ(files_below(target()), (std::vector<std::string>{"P\u00e2t\u00e9/\u00d1and\u00fa \u00bd.txt=content"}));
}

// The argument rules, through the command-line tool that drives the real command table.
struct InvokeResult {
  int status;
  std::string out;
  std::string err;
};

// Goes through a shell with every part in single quotes, so neither the JSON nor the folder's path
// may contain a single quote. Without the variable for the program's folder, the path is taken
// relative to the working directory.
InvokeResult invoke(const TempDir& dir, const std::string& name, const std::string& json) {
  const char* bin = std::getenv("VELLUMARK_BIN_DIR");
  const std::string tool = std::string(bin ? bin : "build/bin") + "/invoke";
  const std::string command = "'" + tool + "' " + name + " '" + json + "' >'" + (dir / "stdout").string() + "' 2>'" +
                              (dir / "stderr").string() + "'";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, from which the exit code still has to be extracted.
  return {WEXITSTATUS(status), read_file(dir / "stdout"), read_file(dir / "stderr")};
}

struct ArgsCase {
  const char* name;
  const char* command;
  const char* args;
  const char* error;  // nullptr: accepted
};

void PrintTo(const ArgsCase& c, std::ostream* out) { *out << c.name; }

// Unlike the suites above, this one does not use the Unpack fixture: the commands run in another
// process, so there is nothing to capture in this one.
class Arguments : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(Arguments, AreReadInTableOrder) {
  TempDir dir;
  // The same content is offered as an archive and, on the next line, as a folder, so cases for
  // unpacking and for copying can share this test and its checks.
  write_file(dir / "in.zip", build_zip({{file("a.txt", "hi")}}));
  write_file(dir / "in/a.txt", "hi");
  std::string args = GetParam().args;
  // Puts the real folder in place of each DIR, so "DIR/in.zip" becomes a full path. The search
  // starts over after each replacement and therefore relies on the folder's own path not
  // containing DIR.
  for (std::size_t at; (at = args.find("DIR")) != std::string::npos;) args.replace(at, 3, dir.path().string());
  const InvokeResult result = invoke(dir, GetParam().command, args);
  if (GetParam().error == nullptr) {
    EXPECT_EQ(result.status, 0) << result.err;
    // The whole output is compared, so an accepted call must print its answer and no log line.
    EXPECT_EQ(result.out, "true\n");
    EXPECT_EQ(read_file(dir / "out/a.txt"), "hi");
  } else {
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, std::string(GetParam().error) + "\n");
    // Arguments are checked before any work starts, so a rejected call must not even create the
    // target.
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

// Unknown keys are ignored, also inside a route, as the "other" key shows. Backslashes count as
// separators before a route is checked, so "..\\x" is reported as "../x". Targets are compared by
// whole steps: "Content/p/q" lies inside "Content/p" and is refused, while "Content/pq" beside
// "Content/p" is accepted. A route with both sides empty is valid and leaves a.txt where it is,
// and an inner archive that the file does not hold is no error.
INSTANTIATE_TEST_SUITE_P(
    Cases, Arguments,
    ::testing::Values(
        ArgsCase{"NoReplace", "decompress_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false})", nullptr},
        ArgsCase{"NullReplace", "decompress_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,"pathToReplace":null})",
                 nullptr},
        ArgsCase{"AddonAllNull", "decompress_addon_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,"bpFolderName":null,)"
                 R"("rpFolderName":null,"unknown":1})",
                 nullptr},
        ArgsCase{"SelectionKeys", "decompress_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,"pathToReplace":"",)"
                 R"("onlyPathToReplace":true,"excludedPaths":["b/"]})",
                 nullptr},
        ArgsCase{"SelectionKeysNull", "decompress_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,)"
                 R"("onlyPathToReplace":null,"excludedPaths":null})",
                 nullptr},
        ArgsCase{"OnlyPrefixAsText", "decompress_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,"onlyPathToReplace":"yes"})",
                 "invalid args `onlyPathToReplace` for command `decompress_zip_file`: invalid type: string \"yes\", "
                 "expected a boolean"},
        ArgsCase{"ExcludedPathsNotTexts", "decompress_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,"excludedPaths":["a",1]})",
                 "invalid args `excludedPaths` for command `decompress_zip_file`: invalid type: integer `1`, "
                 "expected a string"},
        ArgsCase{"DeleteFileAsText", "decompress_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":"true"})",
                 "invalid args `deleteFile` for command `decompress_zip_file`: invalid type: string \"true\", "
                 "expected a boolean"},
        ArgsCase{"FirstMissingKey", "decompress_zip_file", R"({"deleteFile":true})",
                 "invalid args `filePath` for command `decompress_zip_file`: command decompress_zip_file missing "
                 "required key filePath"},
        ArgsCase{"MissingTarget", "decompress_addon_zip_file", R"({"filePath":"DIR/in.zip"})",
                 "invalid args `fileTargetPath` for command `decompress_addon_zip_file`: command "
                 "decompress_addon_zip_file missing required key fileTargetPath"},
        ArgsCase{"ReplaceNotText", "decompress_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,"pathToReplace":5})",
                 "invalid args `pathToReplace` for command `decompress_zip_file`: invalid type: integer `5`, "
                 "expected a string"},
        ArgsCase{"FolderListsAccepted", "decompress_addon_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,"bpFolderNames":["B"],)"
                 R"("rpFolderNames":null})",
                 nullptr},
        ArgsCase{"FolderListNotTexts", "decompress_addon_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,"bpFolderNames":"B"})",
                 "invalid args `bpFolderNames` for command `decompress_addon_zip_file`: invalid type: string \"B\", "
                 "expected a sequence"},
        ArgsCase{"PackFoldersAndInnerArchives", "decompress_addon_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,)"
                 R"("packFolders":[{"from":"","to":"","other":1}],"innerArchives":["x.mcpack"]})",
                 nullptr},
        // An empty "" folder name would send a.txt to behavior_packs/: given routes, even none, win.
        ArgsCase{"EmptyPackFoldersTakeThePlaceOfTheNames", "decompress_addon_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,"bpFolderName":"",)"
                 R"("packFolders":[]})",
                 nullptr},
        ArgsCase{"PackFolderClimbingOut", "decompress_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,)"
                 R"("packFolders":[{"from":"a","to":"b/../../x"}]})",
                 "invalid args `packFolders` for command `decompress_zip_file`: `to` \"b/../../x\" has an empty, "
                 "\".\" or \"..\" step"},
        ArgsCase{"PackFolderClimbingOutWithBackslashes", "decompress_addon_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,)"
                 R"("packFolders":[{"from":"a","to":"..\\x"}]})",
                 "invalid args `packFolders` for command `decompress_addon_zip_file`: `to` \"../x\" has an empty, "
                 "\".\" or \"..\" step"},
        ArgsCase{"PackFolderWithALeadingSlash", "decompress_addon_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,)"
                 R"("packFolders":[{"from":"/a","to":"b"}]})",
                 "invalid args `packFolders` for command `decompress_addon_zip_file`: `from` \"/a\" begins or ends "
                 "with \"/\""},
        // Every entry routed onto a drive would be refused one by one and the pack dropped.
        ArgsCase{"PackFolderOnADrive", "decompress_addon_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,)"
                 R"("packFolders":[{"from":"a","to":"Content/a"},{"from":"b","to":"C:/x"}]})",
                 "invalid args `packFolders` for command `decompress_addon_zip_file`: `to` \"C:/x\" begins with a "
                 "drive"},
        ArgsCase{"TwoPackFoldersIntoOne", "decompress_addon_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,)"
                 R"("packFolders":[{"from":"a","to":"Content/p"},{"from":"b","to":"Content/p"}]})",
                 "invalid args `packFolders` for command `decompress_addon_zip_file`: the routes from \"a\" to "
                 "\"Content/p\" and from \"b\" to \"Content/p\" would put two packs into one folder"},
        ArgsCase{"APackFolderIntoAnother", "decompress_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,)"
                 R"("packFolders":[{"from":"a","to":"Content/p/q"},{"from":"b","to":"Content/p"}]})",
                 "invalid args `packFolders` for command `decompress_zip_file`: the routes from \"a\" to "
                 "\"Content/p/q\" and from \"b\" to \"Content/p\" would put two packs into one folder"},
        ArgsCase{"TwoPackFoldersFromOne", "decompress_addon_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,)"
                 R"("packFolders":[{"from":"a","to":"Content/p"},{"from":"a","to":"Content/q"}]})",
                 "invalid args `packFolders` for command `decompress_addon_zip_file`: two routes are given from "
                 "\"a\", to \"Content/p\" and to \"Content/q\""},
        ArgsCase{"CopyTwoPackFoldersIntoOne", "copy_folder_command",
                 R"({"sourcePath":"DIR/in","targetPath":"DIR/out",)"
                 R"("packFolders":[{"from":"a","to":"Content/p"},{"from":"b","to":"Content/p/"}]})",
                 "invalid args `packFolders` for command `copy_folder_command`: `to` \"Content/p/\" begins or ends "
                 "with \"/\""},
        ArgsCase{"CopyPackFoldersSideBySide", "copy_folder_command",
                 R"({"sourcePath":"DIR/in","targetPath":"DIR/out",)"
                 R"("packFolders":[{"from":"a","to":"Content/pq"},{"from":"b","to":"Content/p"}]})",
                 nullptr},
        ArgsCase{"CopyPackFolderOnADrive", "copy_folder_command",
                 R"({"sourcePath":"DIR/in","targetPath":"DIR/out","packFolders":[{"from":"","to":"c:x"}]})",
                 "invalid args `packFolders` for command `copy_folder_command`: `to` \"c:x\" begins with a drive"},
        ArgsCase{"PackFolderWithoutTo", "decompress_addon_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,)"
                 R"("packFolders":[{"from":"a"}]})",
                 "invalid args `packFolders` for command `decompress_addon_zip_file`: missing key `to`"},
        ArgsCase{"PackFoldersNotMaps", "decompress_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,"packFolders":["a"]})",
                 "invalid args `packFolders` for command `decompress_zip_file`: invalid type: string \"a\", "
                 "expected a map"},
        ArgsCase{"InnerArchivesNotAList", "decompress_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,"innerArchives":"a"})",
                 "invalid args `innerArchives` for command `decompress_zip_file`: invalid type: string \"a\", "
                 "expected a sequence"},
        ArgsCase{"RpNotText", "decompress_addon_zip_file",
                 R"({"filePath":"DIR/in.zip","fileTargetPath":"DIR/out","deleteFile":false,"bpFolderName":"B",)"
                 R"("rpFolderName":false})",
                 "invalid args `rpFolderName` for command `decompress_addon_zip_file`: invalid type: boolean "
                 "`false`, expected a string"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vellumark
