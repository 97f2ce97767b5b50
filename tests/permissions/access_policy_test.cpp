// The permission set: service calls by command, window and page; file-system and asset scopes.
#include "platform/shell/access_policy.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "config/permission_set.hpp"

namespace vellumark::shell {
namespace {

namespace fs = std::filesystem;

// Checks the permission rules from the parsed set up to the decision on one path. The service-call
// tests ask the built-in policy about a command and its origin; the glob and path tests cover the
// two steps that scopes rest on, matching a pattern and resolving a path. The scope tests put
// these together over a real folder tree, made afresh for each test and removed with it, because
// links and ".." can be judged only against folders that exist.
class TempHome {
 public:
  TempHome() {
    // mkdtemp replaces the six X's in place, so the pattern must be a writable string that ends in
    // them.
    std::string pattern = (fs::temp_directory_path() / "access-policy-XXXXXX").string();
    root_ = fs::path(mkdtemp(pattern.data()));
    for (const char* folder : {"data/Vellumark/Projects/p1", "data/Vellumark/logs", "state/Vellumark/logs",
                               "Downloads", "Desktop", "elsewhere"}) {
      fs::create_directories(root_ / folder);
    }
  }
  // remove_all deletes a symbolic link itself and does not follow it, so the links some tests add
  // do no harm here.
  ~TempHome() { fs::remove_all(root_); }
  std::string path(const std::string& relative) const { return (root_ / relative).string(); }
  ScopeFolders folders() const {
    return ScopeFolders{path("data/Vellumark"), path("state/Vellumark"), path("Downloads")};
  }

 private:
  fs::path root_;
};

TEST(ServiceCalls, AllowsListedCommandsFromTheMainWindowsOwnPages) {
  const AccessPolicy& policy = main_capability_policy();
  // The exact count makes a command added to or dropped from the set show up here, even one that
  // no test names.
  EXPECT_EQ(policy.allowed_commands.size(), 165u);
  EXPECT_TRUE(check_service_call(policy, "plugin:fs|read_file", {"main", true}).ok());
  EXPECT_TRUE(check_service_call(policy, "plugin:fs|write_file_atomically", {"main", true}).ok());
  EXPECT_TRUE(check_service_call(policy, "plugin:window|start_dragging", {"main", true}).ok());
  EXPECT_TRUE(check_service_call(policy, "plugin:sentry|envelope", {"main", true}).ok());
}

// Each object case is valid up to the key its error names, so the table also fixes the order of
// the checks: capability, windows, commands, then the lists in fs. The last case has global_scope
// and so fails at write_commands.
TEST(PolicyFile, AMalformedSetIsRefusedWithItsReason) {
  struct Case {
    const char* json;
    const char* error;
  };
  const std::string valid_fs = R"("fs":{"global_scope":[],"write_commands":[],"write_command_scope":[]})";
  const Case cases[] = {
      {"[]", "the permission set is not a JSON object"},
      {"{", "the permission set is not a JSON object"},
      {R"({"windows":["main"]})", "`capability` must be a text"},
      {R"({"capability":"c","windows":"main"})", "`windows` must be a list of texts"},
      {R"({"capability":"c","windows":["main"],"commands":{"fs":["read",5]}})", "`fs` must be a list of texts"},
      {R"({"capability":"c","windows":["main"],"commands":{},"fs":{"global_scope":[]}})",
       "`write_commands` must be a list of texts"},
  };
  for (const Case& c : cases) {
    auto policy = parse_access_policy(c.json);
    ASSERT_FALSE(policy.ok()) << c.json;
    EXPECT_EQ(policy.error().message, c.error) << c.json;
  }
  // The smallest set that parses. A command is stored under its full name, so "read" listed under
  // "fs" becomes "plugin:fs|read".
  auto minimal = parse_access_policy(R"({"capability":"c","windows":["main"],"commands":{"fs":["read"]},)" +
                                     valid_fs + R"(,"asset_scope":[]})");
  ASSERT_TRUE(minimal.ok()) << minimal.error().message;
  EXPECT_EQ(minimal->allowed_commands, (std::set<std::string, std::less<>>{"plugin:fs|read"}));
}

// Names are compared exactly: another letter case or a trailing space is enough for a refusal. An
// allowed command is refused as well when it comes from a second window, or from the main one with
// the origin's flag false.
TEST(ServiceCalls, RefusesEverythingElse) {
  struct Case {
    const char* command;
    CallOrigin origin;
  };
  const Case refused[] = {
      {"plugin:shell|execute", {"main", true}},    {"plugin:shell|spawn", {"main", true}},
      {"plugin:os|hostname", {"main", true}},      {"plugin:clipboard-manager|clear", {"main", true}},
      {"plugin:window|set_title", {"main", true}}, {"plugin:webview|create_webview", {"main", true}},
      {"plugin:fs|read_file", {"second", true}},   {"plugin:fs|read_file", {"main", false}},
      {"plugin:FS|read_file", {"main", true}},     {"plugin:fs|read_file ", {"main", true}},
  };
  for (const Case& c : refused) {
    auto verdict = check_service_call(main_capability_policy(), c.command, c.origin);
    EXPECT_FALSE(verdict.ok()) << c.command << " from " << c.origin.window_label;
    // EXPECT_FALSE lets the test go on after a miss, and only a refusal has an error to read.
    if (!verdict.ok()) {
      EXPECT_TRUE(verdict.error().message.starts_with(std::string(c.command) + " not allowed: "));
    }
  }
}

TEST(Globs, StarStaysInOneComponentAndDoubleStarSpansComponents) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"/a/*", "/a/b", true},          {"/a/*", "/a/b/c", false},     {"/a/*", "/a", false},
      {"/a/**", "/a/b/c", true},       {"/a/**", "/a", true},         {"/a/**/z", "/a/z", true},
      {"/a/**/z", "/a/b/c/z", true},   {"/a/**/z", "/a/b/c/y", false}, {"/a/*.png", "/a/x.png", true},
      {"/a/*.png", "/a/x.jpg", false}, {"/a/x*y", "/a/xaby", true},   {"/a/x*y", "/a/xab", false},
      {"/a/**/**", "/a/b", true},      {"/ab", "/a", false},          {"/a", "/ab", false},
  };
  for (const Case& c : cases) {
    auto glob = parse_path_glob(c.pattern);
    ASSERT_TRUE(glob.ok());
    EXPECT_EQ(glob_matches(*glob, c.path), c.matches) << c.pattern << " vs " << c.path;
  }
}

TEST(Globs, ManyDoubleStarsOverADeepPathAreAnsweredWithoutBacktrackingForEver) {
  // Six "**" separated by wildcards over 300 components: each "**" may take any count, so an
  // unremembered search tries on the order of 300^6 splits before it can say no.
  auto glob = parse_path_glob("/**/a*/**/a*/**/a*/**/a*/**/a*/**/b");
  ASSERT_TRUE(glob.ok());
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "/a";
  // No component is "b", so every split fails and the search has to exhaust them. With "/b" added,
  // the five "a*" take five of the 300 components and the "**" take the other 295.
  EXPECT_FALSE(glob_matches(*glob, deep));
  EXPECT_TRUE(glob_matches(*glob, deep + "/b"));
}

// A star in the folder's own name is an ordinary character, so "We*rd" must not match "Weird".
// Only the part of the pattern after the variable has wildcards.
TEST(Globs, ScopeVariableFoldersAreLiteral) {
  const ScopeFolders folders{"/home/u/data/We*rd", "/home/u/state", "/home/u/Downloads"};
  auto glob = expand_scope_pattern("$APPDATA/**", folders);
  ASSERT_TRUE(glob.ok());
  EXPECT_TRUE(glob_matches(*glob, "/home/u/data/We*rd/x"));
  EXPECT_FALSE(glob_matches(*glob, "/home/u/data/Weird/x"));
  EXPECT_FALSE(expand_scope_pattern("file:///**", folders).ok());
}

TEST(Normalize, ResolvesDotsAndLinksLikeTheKernel) {
  TempHome home;
  fs::create_directory_symlink(home.path("elsewhere"), home.path("data/Vellumark/link"));
  // The file x.log does not exist, and the path still resolves. The expected value uses canonical
  // on the folder because the temporary folder may itself be reached through a link.
  EXPECT_EQ(normalize_path(home.path("data/Vellumark/./Projects/../logs/x.log")).value(),
            fs::canonical(home.path("data/Vellumark/logs")).string() + "/x.log");
  // "link/.." goes to the link target's parent, as the kernel would, not back to the app folder.
  EXPECT_EQ(normalize_path(home.path("data/Vellumark/link/../Desktop/a")).value(),
            fs::canonical(home.path("Desktop")).string() + "/a");
  EXPECT_FALSE(normalize_path("relative/path").ok());
  EXPECT_FALSE(normalize_path("").ok());
  // The length of 4 keeps the NUL and the "b" after it; without it the string would end at "/a", a
  // valid path.
  EXPECT_FALSE(normalize_path(std::string("/a\0b", 4)).ok());
}

TEST(FsScopes, DecidePathsByTheScopes) {
  TempHome home;
  // A link inside an allowed folder that leads outside it: the path looks like a project file but
  // lands on the Desktop.
  fs::create_directory_symlink(home.path("Desktop"), home.path("data/Vellumark/Projects/escape"));
  auto scope = FsScope::create(main_capability_policy(), home.folders());
  ASSERT_TRUE(scope.ok()) << scope.error().message;

  struct Case {
    const char* command;
    std::string path;
    FsAccess access;
    bool allowed;
  };
  // Paths are judged after they are resolved. "Projects/../../../Desktop/x" climbs past Vellumark
  // and data to the home folder and ends in Desktop, so it is refused. "Vellumark-other" shares
  // only the first letters of an allowed folder's name. Sessions/s1 does not exist in the tree,
  // and writing there is allowed all the same.
  const Case cases[] = {
      {"write_file", home.path("data/Vellumark/Projects/p1/project.json"), FsAccess::write, true},
      {"write_text_file", home.path("data/Vellumark/logs/2026-01-01.log"), FsAccess::write, true},
      {"write_file_atomically", home.path("data/Vellumark/Sessions/s1/session.json"), FsAccess::write, true},
      {"write_file_atomically", home.path("Desktop/x.txt"), FsAccess::write, false},
      {"write_file", home.path("state/Vellumark/logs/web.log"), FsAccess::write, true},
      {"mkdir", home.path("data/Vellumark"), FsAccess::write, true},
      {"read_dir", home.path("Downloads"), FsAccess::read, true},
      {"write_file", home.path("Downloads/pack.zip"), FsAccess::write, true},
      {"write_file", home.path("Desktop/x.txt"), FsAccess::write, false},
      {"read_file", home.path("elsewhere/secret"), FsAccess::read, false},
      {"write_file", home.path("data/Vellumark/../Vellumark-other/x"), FsAccess::write, false},
      {"write_file", home.path("data/Vellumark/Projects/../../../Desktop/x"), FsAccess::write, false},
      {"write_file", home.path("data/Vellumark/Projects/escape/x.txt"), FsAccess::write, false},
      {"write_file", home.path("data"), FsAccess::write, false},
      {"open", "/etc/passwd", FsAccess::write, false},
      {"read_file", "relative.txt", FsAccess::read, false},
  };
  for (const Case& c : cases) {
    auto verdict = scope->check(c.command, c.path, c.access);
    EXPECT_EQ(verdict.ok(), c.allowed) << c.command << " " << c.path;
  }
}

TEST(FsScopes, PickedPathsWidenTheScopeForTheirUseOnly) {
  TempHome home;
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // scope is asked about it.
  std::ofstream(home.path("elsewhere/world.mcworld")) << "x";
  fs::create_directories(home.path("elsewhere/pack/sub"));
  auto scope = FsScope::create(main_capability_policy(), home.folders());
  ASSERT_TRUE(scope.ok());

  const std::string picked_file = home.path("elsewhere/world.mcworld");
  // Refused before the grant, which proves that the later success comes from the grant and not
  // from the policy.
  EXPECT_FALSE(scope->check("read_file", picked_file, FsAccess::read).ok());
  // With false the grant covers this one file; with true, further down, it covers what lies below
  // the folder. Neither gives the right to write.
  scope->grant_read(picked_file, false);
  EXPECT_TRUE(scope->check("read_file", picked_file, FsAccess::read).ok());
  EXPECT_FALSE(scope->check("write_file", picked_file, FsAccess::write).ok());
  EXPECT_FALSE(scope->check("read_file", home.path("elsewhere/other"), FsAccess::read).ok());

  scope->grant_read(home.path("elsewhere/pack"), true);
  EXPECT_TRUE(scope->check("read_dir", home.path("elsewhere/pack/sub"), FsAccess::read).ok());
  // "packed" begins with the same letters as the granted "pack" but is another folder, so a plain
  // comparison of prefixes would be wrong.
  EXPECT_FALSE(scope->check("read_dir", home.path("elsewhere/packed"), FsAccess::read).ok());
  EXPECT_FALSE(scope->check("remove", home.path("elsewhere/pack/sub"), FsAccess::write).ok());

  const std::string saved = home.path("Desktop/out.zip");
  // The file does not exist yet, as with a save dialog, and the grant does not reach its neighbour
  // other.zip.
  scope->grant_write(saved);
  EXPECT_TRUE(scope->check("write_file", saved, FsAccess::write).ok());
  EXPECT_FALSE(scope->check("write_file", home.path("Desktop/other.zip"), FsAccess::write).ok());
}

// The asset scope is narrower than the file scope: Downloads can be read and written through
// commands, but its files are not served as assets. The last path resolves to Desktop and is
// refused although it begins with Projects.
TEST(AssetScope, ServesProjectFilesOnly) {
  TempHome home;
  auto scope = FsScope::create(main_capability_policy(), home.folders());
  ASSERT_TRUE(scope.ok());
  EXPECT_TRUE(scope->asset_allowed(home.path("data/Vellumark/Projects/p1/out/key_art.png")));
  EXPECT_FALSE(scope->asset_allowed(home.path("Downloads/key_art.png")));
  EXPECT_FALSE(scope->asset_allowed(home.path("data/Vellumark/Projects/../../../Desktop/a.png")));
}

}  // namespace
}  // namespace vellumark::shell
