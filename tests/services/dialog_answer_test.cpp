// Dialog answers given without a dialog: what the page is told and what it may then touch.
#include "platform/shell/services/dialog_answer.hpp"

#include "config/permission_set.hpp"

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

namespace vellumark::shell {
namespace {

namespace fs = std::filesystem;

// The tests hand a command, its options and a ready choice to answer_without_showing, compare the
// JSON that comes back, and then ask the scope what the answer opened. The fixture lays out a
// temporary tree in which Desktop lies outside the three folders given to the scope, so a path
// there opens through a grant alone. readable and writable turn a scope check into a yes or no,
// and fresh_scope swaps in a scope without grants. The option and button tests work on JSON alone
// and use no fixture.
class DialogAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X characters, so the pattern has to be a string
    // it may change.
    std::string pattern = (fs::temp_directory_path() / "dialog-answer-XXXXXX").string();
    // The canonical form has no links in it, even where the temporary folder is itself reached
    // through one.
    root_ = fs::canonical(mkdtemp(pattern.data()));
    for (const char* folder : {"data/Vellumark", "state/Vellumark", "Downloads", "Desktop/pack/sub"}) {
      fs::create_directories(root_ / folder);
    }
    fresh_scope();
  }
  void TearDown() override { fs::remove_all(root_); }

  // A scope as a new run starts with it: nothing granted.
  void fresh_scope() {
    auto scope = FsScope::create(vellumark::main_capability_policy(),
                                 ScopeFolders{(root_ / "data/Vellumark").string(), (root_ / "state/Vellumark").string(),
                                              (root_ / "Downloads").string()});
    // ASSERT_TRUE returns from a void function, which is why the scope is stored in scope_ instead
    // of being returned.
    ASSERT_TRUE(scope.ok());
    scope_.emplace(std::move(*scope));
  }

  std::string desktop(const std::string& relative) const { return (root_ / "Desktop" / relative).string(); }
  bool readable(const std::string& path) const { return scope_->check("read_file", path, FsAccess::read).ok(); }
  bool writable(const std::string& path) const { return scope_->check("write_file", path, FsAccess::write).ok(); }

  fs::path root_;
  // Empty until fresh_scope fills it, because a scope comes out of create, which can fail.
  std::optional<FsScope> scope_;
};

TEST_F(DialogAnswerTest, PicksAreAnsweredAndGrantedAsTheDialogsGrantThem) {
  struct Case {
    const char* what;
    const char* command;
    Json options;
    std::vector<std::string> chosen;  // the choice is the one path, or the list with "multiple"
    std::vector<std::string> readable_after;
    std::vector<std::string> writable_after;
    std::vector<std::string> still_closed;  // neither readable nor writable
  };
  // These files are never made: the scope has to judge a path whether or not something is there.
  const std::string world = desktop("world.mcworld");
  const std::string second = desktop("second.zip");
  const std::string pack = desktop("pack");
  // "packed/a.json" begins with the same letters as the granted "pack", so comparing paths as
  // plain text would open it by mistake; a grant has to end at a folder boundary.
  const std::vector<Case> cases = {
      {"one file to open", "open", Json::object(), {world}, {world}, {}, {second, desktop("pack/sub/a.json")}},
      {"several files to open", "open", {{"multiple", true}}, {world, second}, {world, second}, {}, {pack}},
      {"a folder with what is below it", "open", {{"options", {{"directory", true}, {"recursive", true}}}}, {pack},
       {pack, desktop("pack/sub/a.json")}, {}, {desktop("packed/a.json")}},
      {"a folder alone", "open", {{"directory", true}}, {pack}, {pack}, {}, {desktop("pack/sub/a.json")}},
      {"a file to save", "save", {{"defaultPath", desktop("out.zip")}}, {desktop("out.zip")}, {desktop("out.zip")},
       {desktop("out.zip")}, {desktop("other.zip")}},
  };
  for (const Case& c : cases) {
    // Grants must not pass from row to row. The recursive row opens pack/sub/a.json, and the row
    // after it expects that same path closed.
    fresh_scope();
    // Flattened first, so that "multiple" and "directory" are found whether the row wrapped them
    // in "options" or not.
    const Json options = dialog_options(c.options);
    const bool several = options.value("multiple", false);
    const Json choice = several ? Json(c.chosen) : Json(c.chosen.front());
    auto answer = answer_without_showing(*scope_, c.command, options, choice);
    ASSERT_TRUE(answer.ok()) << c.what << ": " << answer.error().message;
    EXPECT_EQ(*answer, choice) << c.what;
    for (const std::string& path : c.readable_after) EXPECT_TRUE(readable(path)) << c.what << ": " << path;
    for (const std::string& path : c.writable_after) EXPECT_TRUE(writable(path)) << c.what << ": " << path;
    // The command is a C string, so it is made a std::string to compare its text and not its
    // address. Opening grants reading alone, while saving grants both.
    if (std::string(c.command) == "open") {
      for (const std::string& path : c.readable_after) {
        EXPECT_FALSE(writable(path)) << c.what << ": opened, not writable";
      }
    }
    for (const std::string& path : c.still_closed) {
      EXPECT_FALSE(readable(path) || writable(path)) << c.what << ": " << path;
    }
  }
}

TEST_F(DialogAnswerTest, CancelGrantsNothingAndChoicesAreAnsweredAsGiven) {
  const std::string world = desktop("world.mcworld");
  struct Case {
    const char* command;
    Json options;
    Json choice;
    Json answer;
  };
  // A null choice stands for a closed dialog and comes back as null. For "message" even true comes
  // back as null, since its one button tells the page nothing.
  for (const Case& c : std::vector<Case>{{"open", Json::object(), nullptr, nullptr},
                                         {"open", {{"multiple", true}}, nullptr, nullptr},
                                         {"save", Json::object(), nullptr, nullptr},
                                         {"confirm", Json::object(), true, true},
                                         {"confirm", Json::object(), false, false},
                                         {"ask", Json::object(), false, false},
                                         {"message", Json::object(), nullptr, nullptr},
                                         {"message", Json::object(), true, nullptr}}) {
    auto answer = answer_without_showing(*scope_, c.command, c.options, c.choice);
    ASSERT_TRUE(answer.ok()) << c.command << " " << c.choice.dump() << ": " << answer.error().message;
    EXPECT_EQ(*answer, c.answer) << c.command << " " << c.choice.dump();
  }
  // All rows share one scope, so this single check at the end covers them together.
  EXPECT_FALSE(readable(world));
}

TEST_F(DialogAnswerTest, ChoicesTheDialogCouldNotGiveAreRefusedAndGrantNothing) {
  const std::string world = desktop("world.mcworld");
  const std::string second = desktop("second.zip");
  struct Case {
    const char* command;
    Json options;
    Json choice;
    const char* message;
  };
  // A list is refused for "open" without "multiple", and for "save" even with it. The relative
  // path and the number 3 show that what a choice holds is checked as well as its shape.
  for (const Case& c : std::vector<Case>{
           {"open", Json::object(), Json{world, second}, "without \"multiple\" cannot answer"},
           {"save", {{"multiple", true}}, Json{world}, "a save dialog cannot answer"},
           {"open", Json::object(), "relative/world.mcworld", "absolute paths"},
           {"open", {{"multiple", true}}, Json{world, 3}, "answers paths, not 3"},
           {"confirm", Json::object(), world, "true or false"},
           {"ask", Json::object(), nullptr, "true or false"},
           {"message", Json::object(), false, "one button"},
           {"choose_colour", Json::object(), true, "plugin:dialog|choose_colour is not supported"}}) {
    auto answer = answer_without_showing(*scope_, c.command, c.options, c.choice);
    ASSERT_FALSE(answer.ok()) << c.command << " " << c.choice.dump();
    EXPECT_NE(answer.error().message.find(c.message), std::string::npos) << answer.error().message;
  }
  // One refused list holds the valid world path before the number 3. Granting path by path while
  // still checking the list would leave world readable here.
  EXPECT_FALSE(readable(world) || readable(second) || writable(world));
}

TEST(DialogOptions, SettingsWrappedInOptionsAreLiftedAndTheCallsOwnWin) {
  const Json options = dialog_options({{"options", {{"multiple", true}, {"title", "inner"}}}, {"title", "outer"}});
  // Comparing the whole object also shows that the "options" wrapper itself is gone.
  EXPECT_EQ(options, (Json{{"multiple", true}, {"title", "outer"}}));
  // Anything but an object becomes an empty object, so callers can look settings up without
  // testing the type first.
  EXPECT_EQ(dialog_options("not an object"), Json::object());
}

TEST(DialogButtons, ThePagesLabelsNameTheButtonsAndMissingOnesKeepTheDialogsOwn) {
  struct Case {
    const char* command;
    Json args;
    const char* ok;
    const char* cancel;
  };
  // A label that is not a string, such as 3 or null, falls back to the command's default.
  // "message" has no second button, so its cancel text stays empty even when the page sends one.
  const Case cases[] = {
      {"confirm", {{"message", "m"}, {"okButtonLabel", "Cerrar"}, {"cancelButtonLabel", "Cancelar"}}, "Cerrar", "Cancelar"},
      {"confirm", {{"message", "m"}}, "Ok", "Cancel"},
      {"ask", {{"message", "m"}}, "Yes", "No"},
      {"ask", {{"options", {{"okButtonLabel", "Oui"}}}}, "Oui", "No"},
      {"confirm", {{"okButtonLabel", 3}, {"cancelButtonLabel", nullptr}}, "Ok", "Cancel"},
      {"message", {{"okButtonLabel", "Fermer"}, {"cancelButtonLabel", "Annuler"}}, "Fermer", ""},
  };
  for (const Case& c : cases) {
    const DialogButtons buttons = dialog_buttons(c.command, dialog_options(c.args));
    EXPECT_EQ(buttons.ok, c.ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(buttons.cancel, c.cancel) << c.command << " " << c.args.dump();
  }
}

}  // namespace
}  // namespace vellumark::shell
