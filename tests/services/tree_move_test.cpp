// The tree move: how staged files and folders meet those in place, links never followed, and a
// move killed after any change leaving every file in place, old or new, and finished by the next.
#include "platform/shell/services/tree_move.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vellumark::shell {
namespace {

namespace fs = std::filesystem;

// A tree as relative paths: a file's content, "/" for a folder, "-> target" for a link.
using Tree = std::map<std::string, std::string>;
constexpr const char* FOLDER = "/";

void write_tree(const fs::path& root, const Tree& tree) {
  fs::create_directories(root);
  for (const auto& [path, content] : tree) {
    const fs::path at = root / path;
    fs::create_directories(at.parent_path());
    if (content == FOLDER) {
      fs::create_directories(at);
    } else if (content.starts_with("-> ")) {
      fs::create_symlink(content.substr(3), at);
    } else {
      std::ofstream(at, std::ios::binary) << content;
    }
  }
}

Tree read_tree(const fs::path& root) {
  Tree tree;
  if (!fs::exists(fs::symlink_status(root))) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      tree[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[relative] = FOLDER;
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      tree[relative] = text.str();
    }
  }
  return tree;
}

class TreeMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tree-move-XXXXXX").string();
    root_ = fs::canonical(mkdtemp(pattern.data()));
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string staged() const { return (root_ / "project/import-moving").string(); }
  std::string out() const { return (root_ / "project/out").string(); }

  fs::path root_;
};

// The package tree of an open project and an import of the same pack into it, with every way
// two entries can meet. Every content is unique, so that a file found anywhere says what it is.
const Tree IN_PLACE{
    {"Content/behavior_packs/bp/manifest.json", "old manifest"},
    {"Content/behavior_packs/bp/loot_tables/chest.json", "old loot"},
    {"Content/behavior_packs/bp/kept.json", "old kept, not in the import"},
    {"Content/resource_packs/rp/sounds/a.fsb", "old sound"},
    {"Content/resource_packs/rp/biomes", "old biomes as a file"},
    {"Content/resource_packs/rp/textures/pack_icon", FOLDER},
    {"Content/resource_packs/rp/textures/pack_icon/old.png", "old icon folder's file"},
    {"Marketing Art/key.jpg", "old key art"},
};
const Tree STAGED{
    {"Content/behavior_packs/bp/manifest.json", "new manifest"},
    {"Content/behavior_packs/bp/loot_tables/chest.json", "new loot"},
    {"Content/behavior_packs/bp/loot_tables/barrel.json", "new barrel"},
    {"Content/resource_packs/rp/sounds/a.fsb", "new sound"},
    {"Content/resource_packs/rp/biomes/plains.biome.json", "new biome in a folder"},
    {"Content/resource_packs/rp/textures/pack_icon", "new icon as a file"},
    {"Content/resource_packs/new_rp/manifest.json", "new pack"},
};
// What the tree holds once the move has ended (folders left out).
const Tree MOVED{
    {"Content/behavior_packs/bp/manifest.json", "new manifest"},
    {"Content/behavior_packs/bp/loot_tables/chest.json", "new loot"},
    {"Content/behavior_packs/bp/loot_tables/barrel.json", "new barrel"},
    {"Content/behavior_packs/bp/kept.json", "old kept, not in the import"},
    {"Content/resource_packs/rp/sounds/a.fsb", "new sound"},
    {"Content/resource_packs/rp/biomes/plains.biome.json", "new biome in a folder"},
    {"Content/resource_packs/rp/textures/pack_icon", "new icon as a file"},
    {"Content/resource_packs/new_rp/manifest.json", "new pack"},
    {"Marketing Art/key.jpg", "old key art"},
};

Tree files_of(const Tree& tree) {
  Tree files;
  for (const auto& [path, content] : tree) {
    if (content != FOLDER) files[path] = content;
  }
  return files;
}

TEST_F(TreeMoveTest, FilesAndFoldersMeetAsTheImportSays) {
  write_tree(out(), IN_PLACE);
  write_tree(staged(), STAGED);
  auto moved = move_tree(staged(), out());
  ASSERT_TRUE(moved.ok()) << moved.error().message;
  EXPECT_FALSE(moved->whole);
  EXPECT_EQ(files_of(read_tree(out())), MOVED);
  EXPECT_FALSE(fs::exists(staged()));
}

TEST_F(TreeMoveTest, AMissingTargetIsTheStagedFolderRenamedWhole) {
  write_tree(staged(), STAGED);
  auto moved = move_tree(staged(), out());
  ASSERT_TRUE(moved.ok()) << moved.error().message;
  EXPECT_TRUE(moved->whole);
  EXPECT_EQ(files_of(read_tree(out())), files_of(STAGED));
  EXPECT_FALSE(fs::exists(staged()));
}

TEST_F(TreeMoveTest, LinksAreNeverFollowedNorMoved) {
  const fs::path elsewhere = root_ / "elsewhere";
  write_tree(elsewhere, {{"victim.json", "not ours"}, {"dir/inside.json", "not ours either"}});
  write_tree(out(), {{"Content/linked", "-> " + (elsewhere / "dir").string()},
                     {"Content/file_link.json", "-> " + (elsewhere / "victim.json").string()}});
  write_tree(staged(), {{"Content/linked/new.json", "a staged folder where a link is"},
                        {"Content/file_link.json", "a staged file where a link is"},
                        {"Content/planted", "-> " + (elsewhere / "dir").string()}});
  auto moved = move_tree(staged(), out());
  ASSERT_TRUE(moved.ok()) << moved.error().message;
  EXPECT_EQ(read_tree(out()), (Tree{{"Content", FOLDER},
                                     {"Content/linked", FOLDER},
                                     {"Content/linked/new.json", "a staged folder where a link is"},
                                     {"Content/file_link.json", "a staged file where a link is"}}));
  EXPECT_EQ(read_tree(elsewhere), (Tree{{"victim.json", "not ours"}, {"dir", FOLDER},
                                        {"dir/inside.json", "not ours either"}}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(staged())));
}

TEST_F(TreeMoveTest, AFolderHoldingALinkNeverGoesInWhole) {
  const fs::path elsewhere = root_ / "elsewhere";
  write_tree(elsewhere, {{"dir/inside.json", "not ours"}});
  const std::string link = "-> " + (elsewhere / "dir").string();
  write_tree(out(), {{"Content/covered/a.json", "old a"}});
  // A new folder, a folder that would cover the one there, and `from` itself when `to` is missing.
  write_tree(staged(), {{"Content/new/a.json", "new folder's file"},
                        {"Content/new/planted", link},
                        {"Content/covered/a.json", "new a"},
                        {"Content/covered/deeper/planted", link}});
  auto moved = move_tree(staged(), out());
  ASSERT_TRUE(moved.ok()) << moved.error().message;
  EXPECT_EQ(read_tree(out()), (Tree{{"Content", FOLDER},
                                     {"Content/new", FOLDER},
                                     {"Content/new/a.json", "new folder's file"},
                                     {"Content/covered", FOLDER},
                                     {"Content/covered/a.json", "new a"},
                                     {"Content/covered/deeper", FOLDER}}));
  write_tree(staged(), {{"b.json", "b"}, {"planted", link}});
  const std::string fresh = (root_ / "project/fresh").string();
  auto into_new = move_tree(staged(), fresh);
  ASSERT_TRUE(into_new.ok()) << into_new.error().message;
  EXPECT_FALSE(into_new->whole);
  EXPECT_EQ(read_tree(fresh), (Tree{{"b.json", "b"}}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(staged())));
}

TEST_F(TreeMoveTest, AStagedFolderHoldingAllOfTheOneThereTakesItsPlaceWhole) {
  write_tree(out(), IN_PLACE);
  write_tree(staged(), STAGED);
  struct stat loot {}, bp {};
  ASSERT_EQ(::stat((staged() + "/Content/behavior_packs/bp/loot_tables").c_str(), &loot), 0);
  ASSERT_EQ(::stat((out() + "/Content/behavior_packs/bp").c_str(), &bp), 0);
  std::uint64_t changes = 0;
  auto moved = move_tree(staged(), out(), TreeMoveOptions{"", [&](std::uint64_t made) { changes = made; }});
  ASSERT_TRUE(moved.ok()) << moved.error().message;
  EXPECT_EQ(files_of(read_tree(out())), MOVED);
  struct stat loot_after {}, bp_after {};
  ASSERT_EQ(::stat((out() + "/Content/behavior_packs/bp/loot_tables").c_str(), &loot_after), 0);
  ASSERT_EQ(::stat((out() + "/Content/behavior_packs/bp").c_str(), &bp_after), 0);
  // The staged loot tables hold the one there and more: they are in its place, the same folder.
  EXPECT_EQ(loot_after.st_ino, loot.st_ino);
  // The pack there holds a file the import lacks: it stays, and the staged entries join it.
  EXPECT_EQ(bp_after.st_ino, bp.st_ino);
  // A whole exchange is five changes however many files the folder holds.
  write_tree(root_ / "many/out", {{"sounds/keep", FOLDER}});
  Tree many;
  for (int index = 0; index < 200; ++index) many[fmt::format("sounds/s{}.fsb", index)] = "new";
  write_tree(root_ / "many/out", {{"sounds/s1.fsb", "old"}});
  many["sounds/keep/k.json"] = "new";
  write_tree(root_ / "many/staged", many);
  std::uint64_t many_changes = 0;
  auto whole = move_tree((root_ / "many/staged").string(), (root_ / "many/out").string(),
                         TreeMoveOptions{"", [&](std::uint64_t made) { many_changes = made; }});
  ASSERT_TRUE(whole.ok()) << whole.error().message;
  EXPECT_EQ(files_of(read_tree(root_ / "many/out")), many);
  EXPECT_LE(many_changes, 6u);
  EXPECT_GT(changes, 0u);
}

TEST_F(TreeMoveTest, RefusesLinksAndNestedFoldersAsItsPathsWithoutTouchingAnything) {
  write_tree(root_ / "project/real", {{"a.json", "a"}});
  write_tree(out(), {{"b.json", "b"}});
  fs::create_directory_symlink(root_ / "project/real", root_ / "project/link");
  fs::create_directory_symlink(root_ / "project/out", root_ / "project/out_link");
  struct Case {
    const char* name;
    std::string from;
    std::string to;
    const char* error;
  };
  const Case cases[] = {
      {"a link as the staged folder", (root_ / "project/link").string(), out(), "is a symbolic link"},
      {"a link as the target", (root_ / "project/real").string(), (root_ / "project/out_link").string(),
       "is a symbolic link"},
      {"the target inside the staged folder", (root_ / "project/real").string(),
       (root_ / "project/real/inner").string(), "one lies inside the other"},
      {"a staged folder that is not there", (root_ / "project/gone").string(), out(), "No such file"},
  };
  for (const Case& c : cases) {
    auto moved = move_tree(c.from, c.to);
    ASSERT_FALSE(moved.ok()) << c.name;
    EXPECT_NE(moved.error().message.find(c.error), std::string::npos) << c.name << ": " << moved.error().message;
  }
  write_tree(root_ / "project/out/sub", {{"c.json", "c"}});
  auto nested = move_tree((root_ / "project/out/sub").string(), out());
  ASSERT_FALSE(nested.ok());
  EXPECT_NE(nested.error().message.find("one lies inside the other"), std::string::npos) << nested.error().message;
  EXPECT_EQ(files_of(read_tree(root_ / "project/real")), (Tree{{"a.json", "a"}}));
  EXPECT_EQ(files_of(read_tree(out())), (Tree{{"b.json", "b"}, {"sub/c.json", "c"}}));
}

// Runs the move in a child process that is killed after `changes` changes on disk; true when the
// move ended before that.
bool move_killed_after(const std::string& from, const std::string& to, const std::string& displaced,
                       std::uint64_t changes) {
  const pid_t child = fork();
  if (child == 0) {
    TreeMoveOptions options{displaced, [changes](std::uint64_t made) {
                              if (made == changes) ::kill(::getpid(), SIGKILL);
                            }};
    auto moved = move_tree(from, to, options);
    _exit(moved.ok() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return false;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the move failed before the kill at " << changes;
  return true;
}

// After a kill, each file of the finished tree is at its place, or its old version is and the new
// one is still staged; each old file that the import does not replace is where it was.
void expect_every_file_somewhere(const Tree& out_now, const Tree& staged_now, std::uint64_t kill) {
  std::map<std::string, int> staged_contents;
  for (const auto& [path, content] : staged_now) ++staged_contents[content];
  const Tree old_files = files_of(IN_PLACE);
  for (const auto& [path, content] : MOVED) {
    auto found = out_now.find(path);
    const bool in_place = found != out_now.end() && found->second == content;
    const bool old_in_place = old_files.contains(path) && found != out_now.end() && found->second == old_files.at(path);
    const bool waiting = staged_contents.contains(content);
    EXPECT_TRUE(in_place || ((old_in_place || !old_files.contains(path)) && waiting))
        << "killed after " << kill << " changes: " << path << " is neither in place nor staged";
  }
  // The old folder a file replaces keeps its file until the file is in place.
  const std::string icon = "Content/resource_packs/rp/textures/pack_icon";
  const bool icon_file = out_now.contains(icon) && out_now.at(icon) == "new icon as a file";
  EXPECT_TRUE(icon_file || out_now.contains(icon + "/old.png")) << "killed after " << kill << ": the icon is gone";
  const std::string biomes = "Content/resource_packs/rp/biomes";
  const bool biome_folder = out_now.contains(biomes + "/plains.biome.json");
  EXPECT_TRUE(biome_folder || (out_now.contains(biomes) && out_now.at(biomes) == "old biomes as a file"))
      << "killed after " << kill << ": the biomes are gone";
}

// The old entries a move replaced, as the displaced folder holds them: only what the tree held.
void expect_only_old_entries(const fs::path& displaced, const std::string& when) {
  std::map<std::string, int> old_contents;
  for (const auto& [path, content] : files_of(IN_PLACE)) ++old_contents[content];
  for (const auto& [path, content] : files_of(read_tree(displaced))) {
    EXPECT_TRUE(old_contents.contains(content)) << when << ": " << path << " holds " << content;
  }
}

TEST_F(TreeMoveTest, ReplacedEntriesGoIntoTheDisplacedFolder) {
  write_tree(out(), IN_PLACE);
  write_tree(staged(), STAGED);
  const fs::path displaced = root_ / "project/import-displaced";
  auto moved = move_tree(staged(), out(), TreeMoveOptions{displaced.string(), {}});
  ASSERT_TRUE(moved.ok()) << moved.error().message;
  EXPECT_EQ(files_of(read_tree(out())), MOVED);
  // The three replaced files and the two entries exchanged with one of the other kind.
  EXPECT_EQ(moved->displaced, 5u);
  expect_only_old_entries(displaced, "after the move");
  const Tree kept = files_of(read_tree(displaced));
  EXPECT_EQ(kept.size(), 5u);

  // Nothing was replaced: no folder is made.
  write_tree(root_ / "second/staged", {{"new.json", "new"}});
  write_tree(root_ / "second/out", {{"old.json", "old"}});
  auto second = move_tree((root_ / "second/staged").string(), (root_ / "second/out").string(),
                          TreeMoveOptions{(root_ / "second/displaced").string(), {}});
  ASSERT_TRUE(second.ok()) << second.error().message;
  EXPECT_EQ(second->displaced, 0u);
  EXPECT_FALSE(fs::exists(root_ / "second/displaced"));
}

TEST_F(TreeMoveTest, AMoveKilledAfterAnyChangeLosesNoFileAndIsFinishedByTheNext) {
  for (const bool displacing : {false, true}) {
    const std::string displaced = displacing ? (root_ / "project/import-displaced").string() : "";
    const std::string next = displacing ? (root_ / "project/import-displaced-2").string() : "";
    const std::string last = displacing ? (root_ / "project/import-displaced-3").string() : "";
    // The tree as a move killed after `kill` changes leaves it; true when the move ended first.
    const auto killed_after = [&](std::uint64_t kill) {
      fs::remove_all(root_ / "project");
      write_tree(out(), IN_PLACE);
      write_tree(staged(), STAGED);
      return move_killed_after(staged(), out(), displaced, kill);
    };
    std::uint64_t kill = 1;
    for (;; ++kill) {
      const std::string when = fmt::format("killed after {} changes{}", kill, displacing ? ", displacing" : "");
      if (killed_after(kill)) break;
      expect_every_file_somewhere(files_of(read_tree(out())), files_of(read_tree(staged())), kill);
      if (displacing) expect_only_old_entries(displaced, when);
      // Killed after its last change, the move has nothing left to finish. The next start moves
      // the rest with a displaced folder of its own, and may be killed in turn.
      if (!fs::exists(staged())) {
        EXPECT_EQ(files_of(read_tree(out())), MOVED) << when;
        continue;
      }
      // The app's moves displace: those are killed a second time, after each change of the next.
      constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();
      for (std::uint64_t again = displacing ? 1 : never;; ++again) {
        const std::string twice = fmt::format("{}, then after {}", when, again);
        if (again > 1 && again != never) killed_after(kill);
        const bool ended = move_killed_after(staged(), out(), next, again);
        if (!ended) {
          expect_every_file_somewhere(files_of(read_tree(out())), files_of(read_tree(staged())), kill);
          if (fs::exists(staged())) {
            auto finished = move_tree(staged(), out(), TreeMoveOptions{last, {}});
            ASSERT_TRUE(finished.ok()) << twice << ": " << finished.error().message;
          }
        }
        if (displacing) {
          expect_only_old_entries(next, twice);
          expect_only_old_entries(last, twice);
        }
        EXPECT_EQ(files_of(read_tree(out())), MOVED) << twice;
        EXPECT_FALSE(fs::exists(staged())) << twice;
        if (ended) break;
      }
    }
    // Each meeting above is more than one change: the kills fell between all of them.
    EXPECT_GT(kill, 12u);
  }
}

}  // namespace
}  // namespace vellumark::shell
