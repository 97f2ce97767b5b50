// The folder walk: which names reach the archive, in which order, and where it stops.
#include "src/zip_utils/zip_dir.hpp"

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "platform/zip/deflate_chunk.hpp"
#include "tests/zip_utils/archive_reading.hpp"

namespace vellumark {
namespace {

namespace fs = std::filesystem;
using testing_support::ArchiveEntry;
using testing_support::entry_names;
using testing_support::listed_order;
using testing_support::TempDir;
using testing_support::write_file;
using Names = std::optional<std::vector<std::string>>;

// Both halves matter after a failed run: `status` holds the error and `entries` what still reached
// the archive.
struct Packed {
  Status status = ok_status();
  std::vector<ArchiveEntry> entries;
};

// Packs `tree` as one run would, and reads the archive back with the independent readers.
Packed pack(const fs::path& tree, const fs::path& archive, unsigned workers, const Names& folders = std::nullopt,
            const Names& files = std::nullopt) {
  Packed packed;
  {
    // The inner block destroys the packer and then the writer before the archive is read. The
    // packer is declared second because it refers to the writer and has to go first.
    ZipWriter writer(::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), {});
    EntryPacker packer(writer, workers);
    packed.status = zip_dir(tree.string(), packer, "", folders, files);
    // Draining also happens after a failed walk, so that the entries handed over before the
    // failure still get written. FailingWalk depends on this.
    Status drained = packer.drain();
    // The walk's own error wins; a drain error is reported only when the walk succeeded.
    if (packed.status) packed.status = drained;
    // Finishing comes after the drain, when no more entries can arrive, and also after a failed
    // run, so the independent readers get a complete archive either way.
    EXPECT_TRUE(writer.finish().ok());
  }
  // When the readers reject the archive they have already failed the test, and `entries` stays
  // empty.
  auto entries = testing_support::read_checked(archive);
  if (entries) packed.entries = std::move(*entries);
  return packed;
}

// Folders end with "/"; a file's content is its own path.
void build_tree(const fs::path& root, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    // Looks at the last character, so a path in the list must not be empty.
    if (path.back() == '/') {
      fs::create_directories(root / path);
    } else {
      // With the path as content, a test can tell from an entry's data alone which file it came
      // from.
      write_file(root / path, path);
    }
  }
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// A tree to build, the two exclusion lists to pass and the entries that must remain. nullopt
// passes no list at all, which the table keeps apart from an empty list.
struct SkipCase {
  const char* name;
  std::vector<std::string> tree;
  Names excluded_folders;
  Names excluded_files;
  std::vector<std::string> expected;
};

void PrintTo(const SkipCase& c, std::ostream* out) { *out << c.name; }

class SkippedNames : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SkippedNames, LeaveOutExactlyTheirEntries) {
  const SkipCase& c = GetParam();
  TempDir dir;
  build_tree(dir / "tree", c.tree);
  const Packed packed = pack(dir / "tree", dir / "out.zip", 0, c.excluded_folders, c.excluded_files);
  ASSERT_TRUE(packed.status.ok()) << packed.status.error().message;
  // Both sides are sorted because the listing order depends on the file system; order has its own
  // test below.
  EXPECT_EQ(sorted(entry_names(packed.entries)), sorted(c.expected));
  for (const ArchiveEntry& entry : packed.entries) {
    if (entry.name.back() != '/') {
      // build_tree gave each file its path as content, so data stored under another file's name
      // shows up here.
      EXPECT_EQ(entry.data, entry.name);
    }
  }
}

// In each row the tree comes first and the expected entries last. Rows with nullopt twice show the
// names left out by default. A skipped folder takes its whole subtree along: build/out.bin leaves
// neither build/ nor build/out.bin. Folder names spare files of the same name, so c/build stays,
// while file names also remove folders, so README.md/inner.txt goes. Expected lists include the
// parent folders, which get entries of their own.
INSTANTIATE_TEST_SUITE_P(
    Tables, SkippedNames,
    ::testing::Values(
        SkipCase{"SkipFilesAtEveryDepth",
                 {"README.md", ".mcattributes", "keep.txt", "a/world_behavior_pack_history.json", "a/level.dat_old",
                  "a/b/world_resource_pack_history.json", "a/b/README.md", "a/b/keep.txt"},
                 std::nullopt,
                 std::nullopt,
                 {"keep.txt", "a/", "a/b/", "a/b/keep.txt"}},
        SkipCase{"SkipFilesNameFoldersToo",
                 {"README.md/inner.txt", "a/level.dat_old/x", "a/kept"},
                 std::nullopt,
                 std::nullopt,
                 {"a/", "a/kept"}},
        SkipCase{"SkipDirsAtEveryDepthButFilesOfTheirNames",
                 {"build/out.bin", "a/target/debug/x", "a/b/node_modules/m/index.js", "c/build", "c/target",
                  "c/node_modules", "a/b/kept"},
                 std::nullopt,
                 std::nullopt,
                 {"a/", "a/b/", "a/b/kept", "c/", "c/build", "c/target", "c/node_modules"}},
        SkipCase{"NamesAreComparedExactly",
                 {"Build/x", "readme.md", "README.MD", "node_modules2/y", "a/Target/z", "a/level.dat"},
                 std::nullopt,
                 std::nullopt,
                 {"Build/", "Build/x", "readme.md", "README.MD", "node_modules2/", "node_modules2/y", "a/", "a/Target/",
                  "a/Target/z", "a/level.dat"}},
        SkipCase{"ExcludedFoldersAtEveryDepthButFilesOfTheirNames",
                 {"db/000001.ldb", "world/db/CURRENT", "world/level.dat", "other/db", "other/dbx/y"},
                 std::vector<std::string>{"db"},
                 std::nullopt,
                 {"world/", "world/level.dat", "other/", "other/db", "other/dbx/", "other/dbx/y"}},
        SkipCase{"ExcludedFilesNameFilesAndFolders",
                 {"notes.txt", "a/notes.txt/inner", "a/kept", "b/Notes.txt"},
                 std::nullopt,
                 std::vector<std::string>{"notes.txt"},
                 {"a/", "a/kept", "b/", "b/Notes.txt"}},
        SkipCase{"EmptyListsLeaveOutNothingMore",
                 {"db/x", "notes.txt"},
                 std::vector<std::string>{},
                 std::vector<std::string>{},
                 {"db/", "db/x", "notes.txt"}},
        SkipCase{"AnEmptySubfolderIsItsEntryAlone", {"empty/", "a/b/"}, std::nullopt, std::nullopt,
                 {"empty/", "a/", "a/b/"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Depth first, folder before its content, content before the next sibling, each folder's
// children in the order the file system lists them.
void expect_walk_order(const fs::path& tree, const std::vector<std::string>& names, const std::string& prefix,
                       std::size_t& position) {
  // `position` is shared by reference across the recursion, so each level continues where the one
  // below stopped. For d0 holding e/y, the names d0/, d0/e/ and d0/e/y are taken in turn before
  // d0's next sibling is looked at.
  for (const std::string& child : listed_order(tree)) {
    ASSERT_LT(position, names.size()) << "missing " << prefix << child;
    const bool folder = fs::is_directory(tree / child);
    const std::string expected = prefix + child + (folder ? "/" : "");
    ASSERT_EQ(names[position], expected) << "at entry " << position;
    ++position;
    if (folder) expect_walk_order(tree / child, names, expected, position);
  }
}

TEST(ZipDir, WalksDepthFirstInTheOrderTheFileSystemLists) {
  TempDir dir;
  std::vector<std::string> paths;
  // Each round adds a top-level file and a folder with both a file and a subfolder, giving 36
  // files and 24 folders. Mixing them shows that files are not written ahead of folders, or the
  // other way round.
  for (int i = 0; i < 12; ++i) {
    paths.push_back("f" + std::to_string(i));
    paths.push_back("d" + std::to_string(i) + "/x" + std::to_string(i));
    paths.push_back("d" + std::to_string(i) + "/e/y");
  }
  build_tree(dir / "tree", paths);
  const Packed packed = pack(dir / "tree", dir / "out.zip", 0);
  ASSERT_TRUE(packed.status.ok());
  const auto names = entry_names(packed.entries);
  std::size_t position = 0;
  expect_walk_order(dir / "tree", names, "", position);
  // The walk above only proves that the expected names are there in order; equality here rules out
  // extra entries at the end.
  EXPECT_EQ(position, names.size());
}

TEST(ZipDir, FollowsSymbolicLinksToFoldersAndFiles) {
  TempDir dir;
  // The link targets lie outside the packed tree, so their content can only arrive through the
  // links.
  build_tree(dir / "elsewhere", {"pack/manifest.json", "icon.png"});
  fs::create_directories(dir / "tree");
  fs::create_directory_symlink(dir / "elsewhere/pack", dir / "tree/linked");
  fs::create_symlink(dir / "elsewhere/icon.png", dir / "tree/icon.png");
  const Packed packed = pack(dir / "tree", dir / "out.zip", 0);
  ASSERT_TRUE(packed.status.ok()) << packed.status.error().message;
  EXPECT_EQ(sorted(entry_names(packed.entries)),
            (std::vector<std::string>{"icon.png", "linked/", "linked/manifest.json"}));
  for (const ArchiveEntry& entry : packed.entries) {
    // The modes are octal: 040755 is a folder and 0100644 a regular file. A link stored as a link
    // would carry 0120000 in its type bits.
    EXPECT_EQ(entry.mode, entry.name.back() == '/' ? 040755u : 0100644u) << entry.name;
    if (entry.name == "linked/manifest.json") {
      // The entry is named after the link, but its data is the target's path under elsewhere,
      // which proves that the link was followed.
      EXPECT_EQ(entry.data, "pack/manifest.json");
    }
  }
}

// The parameter is the number of workers. A failed walk must leave the same entries whether they
// are packed in line or by threads.
class FailingWalk : public ::testing::TestWithParam<unsigned> {};

// The entries listed before the failing one are written, the rest are not.
TEST_P(FailingWalk, ABrokenLinkStopsTheRunAfterTheEntriesBeforeIt) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 30; ++i) paths.push_back("file" + std::to_string(i));
  build_tree(dir / "tree", paths);
  // The target is never created, so the link shows up in the listing but cannot be followed.
  fs::create_symlink(dir / "nowhere", dir / "tree/broken");
  const Packed packed = pack(dir / "tree", dir / "out.zip", GetParam());
  ASSERT_FALSE(packed.status.ok());
  EXPECT_NE(packed.status.error().message.find("broken"), std::string::npos) << packed.status.error().message;
  // Where "broken" falls among the 30 files is up to the file system, so the expectation is taken
  // from the actual listing: the names in front of it, none if it comes first.
  const auto listed = listed_order(dir / "tree");
  const auto broken = std::find(listed.begin(), listed.end(), "broken");
  EXPECT_EQ(entry_names(packed.entries), std::vector<std::string>(listed.begin(), broken));
}

TEST_P(FailingWalk, ALinkBackToAnEnclosingFolderFailsInsteadOfRecursing) {
  TempDir dir;
  build_tree(dir / "tree", {"a/b/file"});
  // The link makes a/b/up lead back to a. Followed blindly, the walk would go on through
  // a/b/up/b/up without end.
  fs::create_directory_symlink(dir / "tree/a", dir / "tree/a/b/up");
  const Packed packed = pack(dir / "tree", dir / "out.zip", GetParam());
  ASSERT_FALSE(packed.status.ok());
  EXPECT_NE(packed.status.error().message.find("cycle"), std::string::npos) << packed.status.error().message;
  // Entries listed before the link may be there, but neither the link's own folder entry nor
  // anything below it.
  for (const std::string& name : entry_names(packed.entries)) EXPECT_EQ(name.find("up/"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Workers, FailingWalk, ::testing::Values(0u, 4u));

TEST(ZipDir, ALinkToTheTopFolderIsACycleToo) {
  TempDir dir;
  build_tree(dir / "tree", {"file"});
  // Here the link leads to the folder the walk started from, so the starting folder has to count
  // as an enclosing one too, not just the folders entered below it.
  fs::create_directory_symlink(dir / "tree", dir / "tree/self");
  EXPECT_FALSE(pack(dir / "tree", dir / "out.zip", 0).status.ok());
}

TEST(ZipDir, TheSameFolderLinkedTwiceSideBySideIsPackedTwice) {
  TempDir dir;
  build_tree(dir / "shared", {"x"});
  fs::create_directories(dir / "tree");
  // Neither link encloses the other, so this is no cycle. A check that remembered every folder
  // visited so far, instead of those on the current path, would wrongly stop at the second link.
  fs::create_directory_symlink(dir / "shared", dir / "tree/one");
  fs::create_directory_symlink(dir / "shared", dir / "tree/two");
  const Packed packed = pack(dir / "tree", dir / "out.zip", 0);
  ASSERT_TRUE(packed.status.ok());
  EXPECT_EQ(sorted(entry_names(packed.entries)), (std::vector<std::string>{"one/", "one/x", "two/", "two/x"}));
}

TEST(ZipDir, ANameThatIsNotUtf8StopsTheRun) {
  TempDir dir;
  build_tree(dir / "tree", {"ok"});
  // The byte 0xFF cannot occur in UTF-8 at any position, so no decoder can accept this name.
  write_file(dir / "tree" / "bad\xff", "");
  const Packed packed = pack(dir / "tree", dir / "out.zip", 0);
  ASSERT_FALSE(packed.status.ok());
  EXPECT_NE(packed.status.error().message.find("UTF-8"), std::string::npos);
}

TEST(ZipDir, AFolderThatDoesNotExistFailsWithNoEntries) {
  TempDir dir;
  // The writer still finishes an archive, one without entries, and read_checked lets such an
  // archive through, so the empty list is really read back.
  const Packed packed = pack(dir / "missing", dir / "out.zip", 0);
  EXPECT_FALSE(packed.status.ok());
  EXPECT_TRUE(packed.entries.empty());
}

// Mixes compressible text with random bytes, about one step in three, so that the data neither
// collapses to almost nothing nor stays incompressible. The same size and seed give the same bytes
// on each run.
std::string mixed_content(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out;
  while (out.size() < size) {
    if (random() % 3 == 0) {
      out.push_back(static_cast<char>(random()));
    } else {
      out += "\"minecraft:geometry\": [" + std::to_string(random() % 100) + "], ";
    }
  }
  // The last text fragment may run past `size`; this cuts it to the exact length, which the tests
  // around the piece boundary need.
  out.resize(size);
  return out;
}

// Workers change how entries are compressed, never which entries there are, their order, their
// options or their data, even for files of many pieces.
TEST(ZipDir, WorkersWriteTheSameEntriesInTheSameOrder) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) paths.push_back("Content/pack" + std::to_string(i % 5) + "/f" + std::to_string(i));
  build_tree(dir / "tree", paths);
  // Sizes around the piece limit: exactly one piece, one byte more, and several pieces with a
  // remainder.
  const std::size_t sizes[] = {PACK_CHUNK_SIZE, PACK_CHUNK_SIZE + 1, 3 * PACK_CHUNK_SIZE + 12345};
  for (unsigned i = 0; i < 3; ++i) write_file(dir / "tree/Content/big" / std::to_string(i), mixed_content(sizes[i], i));

  const Packed sequential = pack(dir / "tree", dir / "one.zip", 0);
  const Packed parallel = pack(dir / "tree", dir / "many.zip", 4);
  ASSERT_TRUE(sequential.status.ok());
  ASSERT_TRUE(parallel.status.ok());
  ASSERT_EQ(entry_names(parallel.entries), entry_names(sequential.entries));
  // Content/ itself, 5 pack folders, 40 small files, big/ and its 3 files make 50. Comparing the
  // two runs alone would miss an entry absent from both.
  ASSERT_EQ(parallel.entries.size(), 1u + 5u + 40u + 1u + 3u);
  for (std::size_t i = 0; i < parallel.entries.size(); ++i) {
    const ArchiveEntry& a = parallel.entries[i];
    const ArchiveEntry& b = sequential.entries[i];
    SCOPED_TRACE(a.name);
    EXPECT_EQ(a.method, b.method);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.date_time, b.date_time);
    EXPECT_EQ(a.crc, b.crc);
    EXPECT_EQ(a.size, b.size);
    // For entries of 64 KiB or more both sides are empty and this says nothing; size and CRC carry
    // the comparison there.
    EXPECT_EQ(a.data, b.data);
    if (a.name.rfind("Content/big/", 0) == 0) {
      const std::string original = testing_support::read_file(dir / "tree" / a.name);
      EXPECT_EQ(a.size, original.size());
      // Checks against the file on disk, because two runs that agree could still share the same
      // mistake.
      EXPECT_EQ(a.crc, crc32_of({reinterpret_cast<const std::uint8_t*>(original.data()), original.size()}));
    }
  }
}

}  // namespace
}  // namespace vellumark

namespace vellumark {
namespace {

// Small files share compression jobs and large ones are cut into pieces: whatever the mix, with
// or without workers, every file comes back whole, under its own name, in walk order.
TEST(ZipDir, BatchedAndCutFilesComeBackWhole) {
  TempDir dir;
  // A fixed seed makes the sizes and contents the same on each run, so a failure can be repeated.
  std::mt19937 random(11);
  std::map<std::string, std::string> originals;
  // Writes a file and keeps its content under the name the archive should use, which makes
  // `originals` the full list of expected files.
  const auto add = [&](const std::string& name, std::size_t size) {
    std::string content = mixed_content(size, static_cast<unsigned>(random()));
    write_file(dir / "tree" / name, content);
    originals[name] = std::move(content);
  };
  // More tiny files than one batch takes, files that fill a batch by their bytes, and sizes on
  // either side of a piece.
  for (int i = 0; i < 1500; ++i) add("tiny/" + std::to_string(i % 7) + "/t" + std::to_string(i), random() % 300);
  // Sizes run from 60,000 to 99,999 bytes, on both sides of the 65,536 limit up to which the
  // reader script returns data.
  for (int i = 0; i < 12; ++i) add("mid/m" + std::to_string(i), 60'000 + random() % 40'000);
  for (const std::size_t size : {PACK_CHUNK_SIZE - 1, PACK_CHUNK_SIZE, PACK_CHUNK_SIZE + 1, 2 * PACK_CHUNK_SIZE + 7}) {
    add("edge/e" + std::to_string(size), size);
  }
  add("empty", 0);

  // Each worker count packs the same tree into its own archive and must meet the same
  // expectations.
  for (const unsigned workers : {0u, 3u}) {
    SCOPED_TRACE(workers);
    const Packed packed = pack(dir / "tree", dir / ("out" + std::to_string(workers) + ".zip"), workers);
    ASSERT_TRUE(packed.status.ok()) << packed.status.error().message;
    std::map<std::string, std::string> files;
    for (const ArchiveEntry& entry : packed.entries) {
      if (entry.name.back() == '/') continue;
      const std::string& original = originals[entry.name];
      EXPECT_EQ(entry.size, original.size()) << entry.name;
      EXPECT_EQ(entry.crc, crc32_of({reinterpret_cast<const std::uint8_t*>(original.data()), original.size()}))
          << entry.name;
      // Larger entries come back without data, so for them the size and CRC above are the whole
      // check.
      if (entry.data) {
        EXPECT_EQ(*entry.data, original) << entry.name;
      }
      // Collects the files found in the archive; one that is absent leaves a gap, which the
      // comparison with `originals` after the loop reports.
      files[entry.name] = original;
    }
    EXPECT_EQ(files, originals);
  }
}

}  // namespace
}  // namespace vellumark
