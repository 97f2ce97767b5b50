// The folder copy against folders built to do harm: devices and pipes, links that lead out of the
// source, links planted in the target, and trees nested deeper than any stack.
#include "src/copy_utils/copy_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/copy_utils/copy_fixture.hpp"

namespace vellumark {
namespace {

using namespace testing_support;
using Tree = std::map<std::string, std::string>;
using ::testing::UnorderedElementsAreArray;

// Builds source and target folders that hold pipes, devices, links and very deep chains, runs
// copy_dir on them and compares the resulting tree, the warnings or the error. Entries that must
// not be copied are expected to be skipped with a warning while the copy still succeeds; a tree
// beyond the depth limit is expected to fail. The helpers here spell out the exact warning texts,
// and the chain helpers build, read and remove folders too deep to be named by a path.
std::vector<std::string> warnings_of(const LogCapture& log) {
  std::vector<std::string> warnings;
  for (const auto& record : log.records()) {
    if (record.level == LogLevel::warn) warnings.push_back(record.message);
  }
  return warnings;
}

std::string neither(const fs::path& path) { return "Skipping " + path.string() + ": it is neither a file nor a folder"; }

// The warning names the resolved target, so the expected text is made canonical too; this also
// covers a temporary folder that itself lies behind a link. The target has to exist, because
// canonical throws otherwise.
std::string outside(const fs::path& path, const fs::path& resolved) {
  return "Skipping " + path.string() + ": it links to " + fs::canonical(resolved).string() +
         ", outside the source folder";
}

TEST(CopyDirHostile, OnlyRegularFilesAndFoldersAreCopied) {
  TempDir dir;
  const fs::path src = dir.path() / "src";
  write_file(src / "kept.json", "{}");
  ASSERT_EQ(::mkfifo((src / "pipe.json").c_str(), 0644), 0);
  // This link stays inside the source, so it is judged by what it leads to and reported like the
  // pipe itself. The link to /dev/zero below leaves the source and is reported for that instead,
  // although it also leads to a device.
  fs::create_symlink("pipe.json", src / "pipe_link.json");
  fs::create_directories(src / "textures");
  fs::create_symlink("/dev/zero", src / "textures" / "endless.png");
  std::vector<std::string> expected_warnings{neither(src / "pipe.json"), neither(src / "pipe_link.json"),
                                             outside(src / "textures" / "endless.png", "/dev/zero")};
  // A device node needs the right to make one; the pipe stands for every other kind without it.
  if (::mknod((src / "zero.png").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0) {
    expected_warnings.push_back(neither(src / "zero.png"));
  }
  // Capture starts after the setup, so the records compared below come from the copy.
  LogCapture log;

  auto copied = copy_dir(src.string(), dir.str("out"), {});

  ASSERT_TRUE(copied.ok()) << copied.error().message;
  EXPECT_TRUE(*copied);
  EXPECT_EQ(snapshot(dir.path() / "out"), (Tree{{"kept.json", "{}"}, {"textures", "/"}}));
  // The order in which a folder lists its entries is unspecified, so the warnings are compared
  // without regard to order.
  EXPECT_THAT(warnings_of(log), UnorderedElementsAreArray(expected_warnings));
}

TEST(CopyDirHostile, LinksThatLeaveTheSourceAreSkippedAndLinksWithinAreFollowed) {
  TempDir dir;
  const fs::path src = dir.path() / "src";
  const fs::path elsewhere = dir.path() / "elsewhere";
  write_file(elsewhere / "passwd", "secret");
  write_file(elsewhere / "folder" / "private.txt", "private");
  write_file(src / "data" / "a.json", "a");
  fs::create_symlink("../elsewhere/passwd", src / "passwd");
  fs::create_directory_symlink(elsewhere / "folder", src / "absolute_folder");
  fs::create_directories(src / "deep");
  // Resolved from src/deep, this leads to the temporary folder that contains the source and the
  // output; following it would bring the copy back into its own source.
  fs::create_directory_symlink("../..", src / "deep" / "above_the_source");
  // Out of the source and back in: where it ends up is what counts.
  fs::create_directory_symlink("../src/data", src / "round_trip");
  fs::create_symlink("data/a.json", src / "alias.json");
  LogCapture log;

  auto copied = copy_dir(src.string(), dir.str("out"), {});

  ASSERT_TRUE(copied.ok()) << copied.error().message;
  EXPECT_TRUE(*copied);
  // A followed link arrives under its own name with the content of its target: round_trip holds
  // a.json, and alias.json holds "a".
  EXPECT_EQ(snapshot(dir.path() / "out"), (Tree{{"data", "/"},
                                               {"data/a.json", "a"},
                                               {"deep", "/"},
                                               {"round_trip", "/"},
                                               {"round_trip/a.json", "a"},
                                               {"alias.json", "a"}}));
  EXPECT_THAT(warnings_of(log), UnorderedElementsAreArray({outside(src / "passwd", elsewhere / "passwd"),
                                                           outside(src / "absolute_folder", elsewhere / "folder"),
                                                           outside(src / "deep" / "above_the_source", dir.path())}));
}

TEST(CopyDirHostile, NothingPlantedInTheTargetIsWrittenThrough) {
  TempDir dir;
  const fs::path src = dir.path() / "src";
  const fs::path out = dir.path() / "out";
  const fs::path elsewhere = dir.path() / "elsewhere";
  write_file(elsewhere / "victim.txt", "precious");
  write_file(elsewhere / "hard_victim.txt", "precious too");
  fs::create_directories(elsewhere / "victim_folder");
  fs::create_directories(elsewhere / "victim_packs");
  for (const char* name : {"file.txt", "hard.txt", "pipe.txt", "sub/inner.txt", "MyBP/manifest.json"}) {
    // The content repeats the name, so a file that lands in the wrong place shows up in the
    // comparison.
    write_file(src / name, std::string("new ") + name);
  }
  fs::create_directories(out);
  fs::create_symlink(elsewhere / "victim.txt", out / "file.txt");
  // Both names share one inode, so truncating and rewriting out/hard.txt would change the victim
  // as well. The copy has to put a new file at that name.
  fs::create_hard_link(elsewhere / "hard_victim.txt", out / "hard.txt");
  // Opening a pipe for writing normally waits for a reader, so a copy that opened this name as it
  // stands would hang.
  ASSERT_EQ(::mkfifo((out / "pipe.txt").c_str(), 0644), 0);
  fs::create_directory_symlink(elsewhere / "victim_folder", out / "sub");
  // A folder that only routing names is walked the same way.
  fs::create_directory_symlink(elsewhere / "victim_packs", out / "behavior_packs");

  // MyBP is routed to behavior_packs/MyBP, which puts the planted behavior_packs link on the way
  // to its target.
  auto copied = copy_dir(src.string(), out.string(), {std::nullopt, "MyBP", std::nullopt});

  ASSERT_TRUE(copied.ok()) << copied.error().message;
  EXPECT_TRUE(*copied);
  // Both victim folders must stay empty: a file in either would mean that a planted link was
  // followed.
  EXPECT_EQ(snapshot(elsewhere), (Tree{{"victim.txt", "precious"},
                                       {"hard_victim.txt", "precious too"},
                                       {"victim_folder", "/"},
                                       {"victim_packs", "/"}}));
  // The planted names now lead to the copied content, while the victims above are unchanged.
  EXPECT_EQ(snapshot(out), (Tree{{"file.txt", "new file.txt"},
                                 {"hard.txt", "new hard.txt"},
                                 {"pipe.txt", "new pipe.txt"},
                                 {"sub", "/"},
                                 {"sub/inner.txt", "new sub/inner.txt"},
                                 {"behavior_packs", "/"},
                                 {"behavior_packs/MyBP", "/"},
                                 {"behavior_packs/MyBP/manifest.json", "new MyBP/manifest.json"}}));
}

// A chain of folders named "d", each inside the last, too deep for any path: made and removed
// one level at a time through descriptors.
class FolderChain {
 public:
  // A depth of 2 gives top/d/d with the file in the lower folder. Each call names a single
  // component relative to an open folder, so the length of the full path never matters, and
  // closing the parent after each step keeps at most two folder descriptors open.
  FolderChain(const fs::path& top, std::size_t depth, const std::string& bottom_file) : top_(top) {
    fs::create_directories(top);
    int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (std::size_t level = 0; level < depth; ++level) {
      if (::mkdirat(at, "d", 0755) != 0) throw std::runtime_error("mkdirat failed");
      const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY);
      ::close(at);
      at = next;
    }
    const int file = ::openat(at, bottom_file.c_str(), O_WRONLY | O_CREAT, 0644);
    if (file < 0 || ::write(file, "bottom", 6) != 6) throw std::runtime_error("cannot write the bottom file");
    ::close(file);
    ::close(at);
  }
  // The destructor deletes the tree on disk, so a copy would remove it while the other object
  // still relies on it.
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;

  // Empties `top` of its chain: each round lifts the chain's second level into the top and
  // removes the first, so no round reaches deeper than two levels.
  static void remove(const fs::path& top) {
    const int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (;;) {
      const int first = ::openat(at, "d", O_RDONLY | O_DIRECTORY);
      if (first < 0) break;
      // The next level has to be moved out before the first is removed, because AT_REMOVEDIR takes
      // only an empty folder. It is called "next" meanwhile, as "d" is still in use in the top.
      const bool has_next = ::renameat(first, "d", at, "next") == 0;
      // The iterator needs a path, and /proc/self/fd gives a short one for the open folder. This
      // pass clears plain files such as the bottom file; with flag 0, unlinkat does not remove
      // folders.
      for (const auto& entry : fs::directory_iterator(fs::path("/proc/self/fd") / std::to_string(first))) {
        ::unlinkat(first, entry.path().filename().c_str(), 0);
      }
      ::close(first);
      ::unlinkat(at, "d", AT_REMOVEDIR);
      // A chain of three takes three rounds: two lift a level and rename it back to "d", and the
      // last finds nothing to lift and stops.
      if (!has_next || ::renameat(at, "next", at, "d") != 0) break;
    }
    ::close(at);
  }

  // A chain declared after its TempDir is destroyed before it, so the deep tree is gone by the
  // time the temporary folder is cleaned up.
  ~FolderChain() { remove(top_); }

 private:
  fs::path top_;
};

// Walks down one descriptor at a time, like the chain's constructor. A missing level turns the
// descriptor negative and ends the walk; the bracketed texts then show in a failed comparison
// whether the folder or the file was absent. At most 64 bytes are read, enough for the six of
// "bottom".
std::string read_at_depth(const fs::path& top, std::size_t depth, const std::string& name) {
  int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  for (std::size_t level = 0; level < depth && at >= 0; ++level) {
    const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY);
    ::close(at);
    at = next;
  }
  if (at < 0) return "(no folder)";
  const int file = ::openat(at, name.c_str(), O_RDONLY);
  ::close(at);
  if (file < 0) return "(no file)";
  char buffer[64];
  const ssize_t got = ::read(file, buffer, sizeof buffer);
  ::close(file);
  return std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
}

TEST(CopyDirHostile, TreeAtTheDepthLimitIsCopiedWhole) {
  TempDir dir;
  // The limit itself is still allowed: a file inside the folder at exactly MAX_COPY_DEPTH must
  // arrive.
  FolderChain chain(dir.path() / "src", MAX_COPY_DEPTH, "bottom.txt");
  auto copied = copy_dir(dir.str("src"), dir.str("out"), {});
  ASSERT_TRUE(copied.ok()) << copied.error().message;
  EXPECT_TRUE(*copied);
  EXPECT_EQ(read_at_depth(dir.path() / "out", MAX_COPY_DEPTH, "bottom.txt"), "bottom");
  // No FolderChain object owns the copied tree, so it is taken down by hand before TempDir cleans
  // up.
  FolderChain::remove(dir.path() / "out");
}

TEST(CopyDirHostile, TreeDeeperThanTheLimitStopsWithAnErrorInsteadOfCrashing) {
  // 3,000 levels overflow a recursive walk under the sanitizers and pass the longest path the
  // system resolves; deeper chains only take longer to remove.
  for (const std::size_t depth : {MAX_COPY_DEPTH + 1, std::size_t{3000}}) {
    SCOPED_TRACE(depth);
    TempDir dir;
    FolderChain chain(dir.path() / "src", depth, "bottom.txt");

    auto copied = copy_dir(dir.str("src"), dir.str("out"), {});

    ASSERT_FALSE(copied.ok());
    std::string too_deep = dir.str("src");
    // Counting from 0 up to and including the limit adds one "/d" more than the limit, which is
    // the first folder past it. With a limit of 2 that would be src/d/d/d. Both depths therefore
    // expect the same message, however far the chain goes on.
    for (std::size_t level = 0; level <= MAX_COPY_DEPTH; ++level) too_deep += "/d";
    EXPECT_EQ(copied.error().message, "cannot copy folder " + too_deep + ": it lies more than " +
                                          std::to_string(MAX_COPY_DEPTH) + " folders deep in the source folder");
    // The copy may have made part of the chain before it stopped, so the output is removed here as
    // well.
    FolderChain::remove(dir.path() / "out");
  }
}

}  // namespace
}  // namespace vellumark
