// The set-up hook's order and fatal ends, and the menu-event handler's table.
#include "src/startup/setup_app.hpp"
#include "src/startup/menu_events.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "src/commands/command_invoke.hpp"
#include "src/startup/fatal.hpp"
#include "tests/commands/fake_app.hpp"

namespace vellumark {
namespace {

using testing::FakeApp;
using ::testing::ExitedWithCode;

// Tests pass a cell and a fake application of their own to setup_app_with, so they leave the
// process's write-once cell alone. The "threadsafe" style runs each death test in a freshly
// started copy of the test program, not in a bare fork, which matters once other threads exist.
class SetupApp : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  WriteOnceCell<std::filesystem::path> cell_;
  FakeApp app_;
};

TEST_F(SetupApp, FillsTheCellBeforeTheSessionTaskStarts) {
  std::vector<std::string> seen_at_spawn;
  bool spawned = false;
  // The callback stands in for starting the session task. It looks at the cell and copies the call
  // list at that moment, so the checks below show what had happened before the start, not merely
  // by the end. A failed ASSERT leaves only this lambda.
  auto status = setup_app_with(app_, cell_, [&] {
    spawned = true;
    ASSERT_NE(cell_.get(), nullptr);
    EXPECT_EQ(*cell_.get(), "/data/app");
    seen_at_spawn = app_.calls;
  });
  EXPECT_TRUE(status.ok());
  EXPECT_TRUE(spawned);
  EXPECT_EQ(seen_at_spawn, (std::vector<std::string>{"app_data_dir", "set_decorations off main"}));
}

TEST_F(SetupApp, AFailureToDropTheFrameIsIgnored) {
  // The fake refuses the named call. A window that keeps its frame is still usable, so set-up
  // reports success and goes on to start the session.
  app_.failing_call = "set_decorations";
  bool spawned = false;
  EXPECT_TRUE(setup_app_with(app_, cell_, [&] { spawned = true; }).ok());
  EXPECT_TRUE(spawned);
}

// EXPECT_EXIT runs the statement in a child process, checks its exit code and matches the pattern
// against its standard error.
TEST_F(SetupApp, AnUnresolvedFolderIsFatal) {
  app_.app_data_error = "no home";
  EXPECT_EXIT(setup_app_with(app_, cell_, [] {}), ExitedWithCode(FATAL_EXIT_CODE),
              "failed to resolve the application data folder: no home");
}

TEST_F(SetupApp, ASecondFillIsFatal) {
  // The cell takes one value only. Filling it beforehand makes the hook's own fill the second one.
  ASSERT_TRUE(cell_.set("/earlier"));
  EXPECT_EXIT(setup_app_with(app_, cell_, [] {}), ExitedWithCode(FATAL_EXIT_CODE),
              "the application data folder was already set");
}

TEST_F(SetupApp, AMissingMainWindowIsFatalAndStartsNoSession) {
  app_.has_main = false;
  // The pattern is anchored at both ends, so the error must be the whole output. If the callback
  // ran, its "session spawned" line would break the match.
  EXPECT_EXIT(setup_app_with(app_, cell_, [] { std::fputs("session spawned\n", stderr); }),
              ExitedWithCode(FATAL_EXIT_CODE), "^there is no window labelled \"main\"\n$");
}

// The one test that uses the process's own cells: APP_DATA_PATH can be filled once per process.
TEST(SetupAppInTheProcess, StartsTheSessionWhoseUuidTheCommandAnswers) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vm-setup-XXXXXX").string();
  const std::filesystem::path root = ::mkdtemp(pattern.data());
  FakeApp app;
  app.app_data = root / "com.example.app";
  ASSERT_TRUE(setup_app(app).ok());
  std::string uuid;
  // The session starts in the background, and the command answers an empty string until it is
  // there. The wait is bounded: 1000 rounds of 10 ms, about ten seconds, after which the size
  // check below fails.
  for (int i = 0; i < 1000 && uuid.empty(); ++i) {
    auto answer = invoke_command_blocking("get_session_uuid", Json::object());
    ASSERT_TRUE(answer.ok());
    uuid = answer->get<std::string>();
    if (uuid.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A UUID in text form has 32 hexadecimal digits and 4 hyphens.
  ASSERT_EQ(uuid.size(), 36u);
  // The answer comes under the session lock, after the file was written.
  const auto file = app.app_data / "Sessions" / uuid / "session.json";
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(Json::parse(std::ifstream(file))["app_data_path"], app.app_data.string());
  // Asking again must give the same identifier, not a new one.
  EXPECT_EQ(invoke_command_blocking("get_session_uuid", Json::object()).value(), Json(uuid));
  std::filesystem::remove_all(root);
}

struct MenuCase {
  const char* id;
  std::vector<std::string> calls;
};

// GoogleTest finds this by argument-dependent lookup and shows the identifier in its messages;
// without it the case would be printed as raw bytes.
void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.id; }

class MenuEvents : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuEvents, DoWhatTheirIdentifierSays) {
  FakeApp app;
  handle_menu_event(app, GetParam().id);
  EXPECT_EQ(app.calls, GetParam().calls);
}

// Emitted entries send their own identifier as the payload, while "hide" and "show" act on the
// main window directly. Matching is exact and case-sensitive: "Quit", "close" and the empty
// identifier cause no call and no error.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuEvents,
    ::testing::Values(MenuCase{"import_file", {"emit menu-action \"import_file\""}},
                      MenuCase{"save_unfinished_package", {"emit menu-action \"save_unfinished_package\""}},
                      MenuCase{"check_updates", {"emit menu-action \"check_updates\""}},
                      MenuCase{"quit", {"emit menu-action \"quit\""}},
                      MenuCase{"hide", {"minimize main"}},
                      MenuCase{"show", {"show main"}},
                      MenuCase{"Quit", {}},
                      MenuCase{"close", {}},
                      MenuCase{"", {}}),
    [](const auto& info) {
      std::string name = info.param.id;
      // GoogleTest does not accept an empty test name, so the empty identifier needs a substitute.
      return name.empty() ? std::string("Empty") : name;
    });

class MenuFailures : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  FakeApp app_;
};

// An unknown identifier does nothing when the window exists, so ending here shows that the window
// is looked up before the identifier is considered.
TEST_F(MenuFailures, WithoutTheMainWindowAnyEventIsFatal) {
  app_.has_main = false;
  EXPECT_EXIT(handle_menu_event(app_, "unknown_id"), ExitedWithCode(FATAL_EXIT_CODE), "no window labelled");
}

// The message joins the handler's own text with the error that the refused call returned.
TEST_F(MenuFailures, AFailedEmitIsFatal) {
  app_.failing_call = "emit";
  EXPECT_EXIT(handle_menu_event(app_, "save_file"), ExitedWithCode(FATAL_EXIT_CODE),
              "failed to emit the menu action: emit menu-action refused");
}

TEST_F(MenuFailures, AFailedMinimiseIsFatal) {
  app_.failing_call = "minimize";
  EXPECT_EXIT(handle_menu_event(app_, "hide"), ExitedWithCode(FATAL_EXIT_CODE), "failed to minimise the main window");
}

}  // namespace
}  // namespace vellumark
