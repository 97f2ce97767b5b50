// A page hands the application's commands only paths inside the permission set's scopes, or
// paths the user picked in a dialog; the developer tool is not held to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/permission_set.hpp"
#include "platform/shell/access_policy.hpp"
#include "src/commands/dispatch_command.hpp"
#include "tests/commands/fake_app.hpp"
#include "tests/commands/fake_responder.hpp"
#include "tests/zip_utils/archive_reading.hpp"

namespace vellumark {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::FakeResponder;
using testing::make_call;

// Gives each test a folder tree of its own and a scope built over part of it. Calls go through the
// real dispatcher with a fake application and responder, and grants a test makes on `scope_` count
// for the calls that follow.
class PagePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vellumark-page-paths-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a modifiable
    // string.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The system's temporary folder may itself be reached through a link. Resolving it once lets
    // the paths built from `root_` match the exact error texts.
    root_ = fs::canonical(pattern);
    // Desktop and home lie outside the three folders handed to the scope below; the others lie at
    // or under one of them. The tests rely on this split.
    for (const char* folder : {"data/Vellumark/Projects/p1/out", "state/Vellumark", "Downloads", "Desktop",
                               "home/.ssh"}) {
      fs::create_directories(root_ / folder);
    }
    std::ofstream(root_ / "home/.ssh/id_ed25519") << "private key";
    std::ofstream(root_ / "data/Vellumark/Projects/p1/out/manifest.json") << "{}";
    auto scope = shell::FsScope::create(main_capability_policy(),
                                        shell::ScopeFolders{path("data/Vellumark"), path("state/Vellumark"),
                                                            path("Downloads")});
    ASSERT_TRUE(scope.ok()) << scope.error().message;
    scope_.emplace(std::move(*scope));
    // Looks at `scope_` on each call instead of keeping a copy, so a grant made after SetUp takes
    // effect at once.
    check_ = [this](std::string_view command, std::string_view checked, shell::FsAccess access) {
      return scope_->check_command_path(command, checked, access);
    };
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string path(const std::string& relative) const { return (root_ / relative).string(); }

  // The answer of one call from a page, or from the developer tool when `from_page` is false.
  shell::CommandAnswer call(const std::string& command, const Json& args, bool from_page = true) {
    // The answer arrives through the responder, not as a return value, so the call is dispatched
    // first and then waited for.
    auto responder = std::make_shared<FakeResponder>();
    auto made = make_call(command, args, responder);
    // A null check means that no path is compared with the scopes, which is how the developer
    // tool's calls are told apart from a page's.
    DispatchEnv env{&runtime_, &app_, application_commands(), from_page ? &check_ : nullptr};
    EXPECT_TRUE(dispatch_command(made, env));
    auto answer = responder->wait();
    EXPECT_TRUE(answer.has_value());
    // If no answer came, the caller gets an error answer to compare, so its own checks fail
    // instead of reading an empty optional.
    return answer.value_or(shell::CommandAnswer::of_error("no answer"));
  }

  // The expected refusal names the path without a trailing slash, even where the call passed one,
  // as the package_pack cases do.
  std::string outside(const std::string& command, const std::string& relative) const {
    return command + " not allowed: path `" + path(relative) + "` is outside the permitted folders";
  }

  fs::path root_;
  std::optional<shell::FsScope> scope_;
  CommandPathCheck check_;
  // Members are destroyed in reverse order, so the runtime goes before the check and the scope
  // that calls made through it refer to.
  runtime::Runtime runtime_{2};
  FakeApp app_;
};

TEST_F(PagePaths, PathsOutsideTheScopesAreRefusedBeforeTheCommandRuns) {
  struct Case {
    const char* name;
    const char* command;
    Json args;
    std::string error;
  };
  // Lies inside the scopes, so in the cases that use it only the other path can cause the refusal.
  const std::string target = path("data/Vellumark/Projects/p1/out/imported");
  // Where a command takes two paths, exactly one of them is outside, and the expected text shows
  // which. Downloads/pack.mcaddon is never created: the refusal has to come before the command
  // looks for its archive.
  const Case cases[] = {
      {"copying a folder from outside", "copy_folder_command",
       {{"sourcePath", path("home/.ssh")}, {"targetPath", target}}, outside("copy_folder_command", "home/.ssh")},
      {"copying into a folder outside", "copy_folder_command",
       {{"sourcePath", path("data/Vellumark/Projects/p1/out")}, {"targetPath", path("Desktop/copy")}},
       outside("copy_folder_command", "Desktop/copy")},
      {"unpacking an archive from outside", "decompress_zip_file",
       {{"filePath", path("home/.ssh/id_ed25519")}, {"fileTargetPath", target}, {"deleteFile", false}},
       outside("decompress_zip_file", "home/.ssh/id_ed25519")},
      {"unpacking into a folder outside", "decompress_addon_zip_file",
       {{"filePath", path("Downloads/pack.mcaddon")}, {"fileTargetPath", path("home")}, {"deleteFile", false}},
       outside("decompress_addon_zip_file", "home")},
      {"packing a folder from outside", "package_pack",
       {{"path", path("home/.ssh") + "/"}, {"finalFilePath", path("Downloads/keys.zip")}},
       outside("package_pack", "home/.ssh")},
      {"packing into a file outside", "package_pack",
       {{"path", path("data/Vellumark/Projects/p1/out") + "/"}, {"finalFilePath", path("Desktop/pack.zip")}},
       outside("package_pack", "Desktop/pack.zip")},
      {"opening a file outside", "open_something", {{"path", path("home/.ssh/id_ed25519")}},
       outside("open_something", "home/.ssh/id_ed25519")},
  };
  for (const Case& c : cases) {
    shell::CommandAnswer answer = call(c.command, c.args);
    ASSERT_EQ(answer.kind, shell::CommandAnswer::Kind::error) << c.name;
    EXPECT_EQ(answer.error, c.error) << c.name;
  }
  // The right error text alone would not show that the command stayed idle, so the places it would
  // have written to are checked as well.
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(path("Desktop/copy")));
  EXPECT_FALSE(fs::exists(path("Downloads/keys.zip")));
  EXPECT_FALSE(fs::exists(path("Desktop/pack.zip")));
}

TEST_F(PagePaths, ArgumentErrorsStillComeFirst) {
  // Desktop is outside the scopes, yet the answer is about the number given as `sourcePath`:
  // arguments are decoded before any path is checked.
  shell::CommandAnswer answer = call("copy_folder_command", {{"sourcePath", 5}, {"targetPath", path("Desktop")}});
  ASSERT_EQ(answer.kind, shell::CommandAnswer::Kind::error);
  EXPECT_EQ(answer.error,
            "invalid args `sourcePath` for command `copy_folder_command`: invalid type: integer `5`, expected a "
            "string");
  answer = call("copy_folder_command", {{"targetPath", path("data/Vellumark/Projects/p1/out/x")}});
  ASSERT_EQ(answer.kind, shell::CommandAnswer::Kind::error);
  EXPECT_EQ(answer.error,
            "invalid args `sourcePath` for command `copy_folder_command`: command copy_folder_command missing "
            "required key sourcePath");
}

TEST_F(PagePaths, PickedPathsServeTheirUse) {
  const std::string source = path("home/.ssh");
  const std::string target = path("data/Vellumark/Projects/p1/out/imported");
  const Json copy{{"sourcePath", source}, {"targetPath", target}};
  // As the open dialog does for a picked folder.
  scope_->grant_read(source, false);
  // The same source and target as the first refused case above. Only the source needed a grant,
  // since the target already lies in a permitted folder.
  shell::CommandAnswer answer = call("copy_folder_command", copy);
  ASSERT_EQ(answer.kind, shell::CommandAnswer::Kind::value) << answer.error;
  EXPECT_EQ(answer.value, Json(true));
  EXPECT_TRUE(fs::exists(target + "/id_ed25519"));

  // Readable is not writable: unpacking that removes the picked archive needs it writable.
  const Json unpack_and_delete{{"filePath", path("home/.ssh/id_ed25519")}, {"fileTargetPath", target},
                               {"deleteFile", true}};
  scope_->grant_read(path("home/.ssh/id_ed25519"), false);
  answer = call("decompress_zip_file", unpack_and_delete);
  // The target is permitted and the archive has been granted for reading, so the refusal comes
  // from `deleteFile` being true.
  ASSERT_EQ(answer.kind, shell::CommandAnswer::Kind::error);
  EXPECT_EQ(answer.error, outside("decompress_zip_file", "home/.ssh/id_ed25519"));
  EXPECT_TRUE(fs::exists(path("home/.ssh/id_ed25519")));

  // As the save dialog does for the output archive.
  const Json pack{{"path", path("data/Vellumark/Projects/p1/out") + "/"}, {"finalFilePath", path("Desktop/pack.zip")}};
  // The file does not exist yet; a grant can cover an output that is still to be made.
  scope_->grant_write(path("Desktop/pack.zip"));
  answer = call("package_pack", pack);
  ASSERT_EQ(answer.kind, shell::CommandAnswer::Kind::value) << answer.error;
  EXPECT_EQ(answer.value, Json(true));
  EXPECT_TRUE(fs::exists(path("Desktop/pack.zip")));
}

// Source and target are both outside the scopes and nothing is granted, so a page's call with
// these paths would be refused.
TEST_F(PagePaths, TheDeveloperToolIsNotHeldToTheScopes) {
  const std::string target = path("Desktop/copied");
  shell::CommandAnswer answer =
      call("copy_folder_command", {{"sourcePath", path("home/.ssh")}, {"targetPath", target}}, false);
  ASSERT_EQ(answer.kind, shell::CommandAnswer::Kind::value) << answer.error;
  EXPECT_EQ(answer.value, Json(true));
  EXPECT_TRUE(fs::exists(target + "/id_ed25519"));
}

// Entry names of an archive, read with the independent reader.
std::vector<std::string> archive_names(const std::string& archive) {
  // A fatal assertion cannot be used in a function that returns a value. An unreadable archive is
  // therefore recorded as a failure and gives an empty list, which the callers' comparisons reject
  // too.
  auto entries = testing_support::read_checked(archive);
  EXPECT_TRUE(entries.has_value());
  return entries ? testing_support::entry_names(*entries) : std::vector<std::string>{};
}

TEST_F(PagePaths, PackingFromAPageLeavesOutLinksThatLeadOutOfTheScopes) {
  const std::string out = path("data/Vellumark/Projects/p1/out");
  fs::create_directories(path("Downloads/shared"));
  std::ofstream(path("Downloads/shared/readme.txt")) << "shared";
  // Two links, one to a folder and one to a file, lead out of the scopes. The third leads to
  // Downloads/shared, outside the packed folder but still within them, so the scope decides and
  // not the packed folder's edge.
  fs::create_directory_symlink(path("home/.ssh"), out + "/keys");
  fs::create_symlink(path("home/.ssh/id_ed25519"), out + "/key.txt");
  fs::create_directory_symlink(path("Downloads/shared"), out + "/shared");
  const Json pack{{"path", out + "/"}, {"finalFilePath", path("Downloads/page.zip")}};
  shell::CommandAnswer answer = call("package_pack", pack);
  // Links leading out are skipped without failing the run: the page still gets its archive, just
  // without those entries.
  ASSERT_EQ(answer.kind, shell::CommandAnswer::Kind::value) << answer.error;
  std::vector<std::string> names = archive_names(path("Downloads/page.zip"));
  // Sorted because the order of entries in the archive is not what is being tested.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"manifest.json", "shared/", "shared/readme.txt"}));

  const Json tool_pack{{"path", out + "/"}, {"finalFilePath", path("Downloads/tool.zip")}};
  // The same tree packed without the check: now both links are followed and their contents turn up
  // under the links' own names.
  answer = call("package_pack", tool_pack, false);
  ASSERT_EQ(answer.kind, shell::CommandAnswer::Kind::value) << answer.error;
  names = archive_names(path("Downloads/tool.zip"));
  EXPECT_NE(std::find(names.begin(), names.end(), "keys/id_ed25519"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "key.txt"), names.end());
}

TEST_F(PagePaths, ALinkIntoAPickedFolderIsFollowed) {
  const std::string out = path("data/Vellumark/Projects/p1/out");
  fs::create_directory_symlink(path("home/.ssh"), out + "/keys");
  // The one thing that differs for this link from the page's run in the previous test. The grant
  // on its target is enough to have it followed.
  scope_->grant_read(path("home/.ssh"), true);
  const Json pack{{"path", out + "/"}, {"finalFilePath", path("Downloads/picked.zip")}};
  shell::CommandAnswer answer = call("package_pack", pack);
  ASSERT_EQ(answer.kind, shell::CommandAnswer::Kind::value) << answer.error;
  const std::vector<std::string> names = archive_names(path("Downloads/picked.zip"));
  EXPECT_NE(std::find(names.begin(), names.end(), "keys/id_ed25519"), names.end());
}

}  // namespace
}  // namespace vellumark
