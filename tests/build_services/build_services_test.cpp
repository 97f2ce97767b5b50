// The registered services behind the permission set: who may call what, which services exist,
// and that every service command the pages use is both granted and registered.
#include "src/startup/build_services.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "config/permission_set.hpp"
#include "platform/shell/app_paths.hpp"
#include "platform/shell/channel.hpp"
#include "platform/shell/test_hooks.hpp"

namespace vellumark {
namespace {

namespace fs = std::filesystem;
using shell::CommandAnswer;
using shell::CommandCall;

// Sends commands to the registered services the way a page would and checks the answers.
// ServicesTest builds a folder tree and a ServiceSet over it; call() wraps the arguments in a
// CommandCall with a Recorder, routes it through the set's guard and returns the one answer
// recorded. The dialog tests first queue the answer a user would give, in a queue that outlives
// the fixture and is therefore drained after each test. The last part scans the web interface's
// sources for command names and holds them against the permission set and the registered services.
struct Recorder final : shell::Responder {
  std::vector<CommandAnswer> answers;
  void respond(CommandAnswer answer) override { answers.push_back(std::move(answer)); }
};

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "services-XXXXXX").string();
    // Made canonical because the tests compare paths as text; a temporary folder reached through a
    // link would otherwise have two spellings.
    root_ = fs::canonical(mkdtemp(pattern.data()));
    // Desktop is created like the others but is not named in the settings below, so it serves as
    // the folder outside the scopes.
    for (const char* folder : {"data/Vellumark/Projects", "state/Vellumark", "Downloads", "Desktop"}) {
      fs::create_directories(root_ / folder);
    }
    set_ = make(std::nullopt);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The settings are filled by position and must follow the order of the fields. A null
  // page_config stands for no configuration, and the bridge is moved into the settings.
  ServiceSet make(std::optional<ErrorReportBridge> bridge, Json page_config = nullptr) {
    ServicesSettings settings{{"Vellumark", "1.0.8", "Vellumark", std::nullopt},
                              &main_capability_policy(),
                              {app_data().string(), (root_ / "state/Vellumark").string(), (root_ / "Downloads").string()},
                              {"vellumark"},
                              std::move(bridge),
                              std::move(page_config),
                              {}};
    auto set = make_services(std::move(settings));
    EXPECT_TRUE(set.ok());
    return std::move(*set);
  }

  fs::path app_data() const { return root_ / "data/Vellumark"; }

  // The defaults describe an ordinary call: the main window, a page of the application's own, no
  // body and the fixture's set. The body travels as raw bytes beside the JSON arguments.
  CommandAnswer call(const std::string& name, Json args, std::string window = "main", bool local = true,
                     std::string body = {}, const ServiceSet* set = nullptr) {
    // Shared between this function and the call, so the answers can still be read after the call
    // has been moved away.
    auto recorder = std::make_shared<Recorder>();
    CommandCall call{name, std::move(args), std::vector<std::uint8_t>(body.begin(), body.end()), std::move(window),
                     local, recorder};
    const ServiceSet& services = set != nullptr ? *set : set_;
    shell::route_command_call(services.services, services.guard, nullptr, std::move(call));
    // The answers are counted as soon as routing returns, so a command must answer before then and
    // exactly once; none and two both fail.
    EXPECT_EQ(recorder->answers.size(), 1u) << name;
    return recorder->answers.empty() ? CommandAnswer::of_error("no answer") : recorder->answers[0];
  }

  fs::path root_;
  ServiceSet set_;
};

std::vector<std::string> names_of(const ServiceSet& set) {
  std::vector<std::string> names;
  for (const shell::Service& service : set.services) names.push_back(service.name);
  return names;
}

TEST_F(ServicesTest, RegistersTheServicesInOrderWithTheirPageScripts) {
  // The vectors are compared whole, so a service that is added, missing or moved fails here.
  EXPECT_EQ(names_of(set_), (std::vector<std::string>{"os", "dialog", "shell", "fs", "clipboard-manager", "updater",
                                                       "process", "log", "app", "path", "event", "window", "webview",
                                                       "menu", "tray", "resources"}));
  for (const shell::Service& service : set_.services) {
    // Holds for a set made without a page configuration; with one, the app service has a script as
    // well, as a later test shows.
    const bool scripted = service.name == "os" || service.name == "dialog" || service.name == "shell";
    EXPECT_EQ(!service.page_script.empty(), scripted) << service.name;
  }
  EXPECT_NE(set_.services[0].page_script.find("__SHELL_OS__"), std::string::npos);
}

// The text of the error shows how far a call got. Another window, a foreign page or an unlisted
// command stops at the guard, and names are case-sensitive there. The store command passes the
// guard and then finds no service, while the menu, event and window commands reach a service that
// answers with an error of its own.
TEST_F(ServicesTest, TheGuardDecidesBeforeAnyServiceIsLookedUp) {
  struct Case {
    const char* name;
    const char* window;
    bool local;
    const char* error_part;  // nullptr: answered with a value
  };
  const Case cases[] = {
      {"plugin:app|version", "main", true, nullptr},
      {"plugin:app|version", "second", true, "window `second` has no permissions"},
      {"plugin:app|version", "main", false, "not one of the application's own"},
      {"plugin:os|hostname", "main", true, "not in the permission set"},
      {"plugin:image|new", "main", true, "not in the permission set"},
      {"plugin:APP|version", "main", true, "not in the permission set"},
      {"plugin:store|get", "main", true, "plugin store not found"},
      {"plugin:menu|new", "main", true, "plugin:menu|new is not supported"},
      {"plugin:event|listen", "main", true, "answered in the page"},
      {"plugin:window|minimize", "main", true, "no such window"},
  };
  for (const Case& c : cases) {
    CommandAnswer answer = call(c.name, Json::object(), c.window, c.local);
    if (c.error_part == nullptr) {
      EXPECT_EQ(answer.kind, CommandAnswer::Kind::value) << c.name << ": " << answer.error;
    } else {
      EXPECT_EQ(answer.kind, CommandAnswer::Kind::error) << c.name;
      // Only part of the message is compared, so the wording around it may change.
      EXPECT_NE(answer.error.find(c.error_part), std::string::npos) << c.name << ": " << answer.error;
    }
  }
  // These values come from the settings in make(); the std::nullopt there reaches the page as
  // null.
  EXPECT_EQ(call("plugin:app|version", {}).value, "1.0.8");
  EXPECT_EQ(call("plugin:app|identifier", {}).value, "Vellumark");
  EXPECT_EQ(call("plugin:app|bundle_type", {}).value, nullptr);
}

TEST_F(ServicesTest, TheAppServicePublishesThePagesConfiguration) {
  ServiceSet configured = make(std::nullopt, Json{{"updateHost", "http://127.0.0.1:4567"}, {"uuidHost", ""}});
  const std::vector<std::string> names = names_of(configured);
  // The position is looked up by name. A missing service would give names.size(), so the check on
  // the next line must come before the indexing.
  const auto app = std::find(names.begin(), names.end(), "app") - names.begin();
  ASSERT_LT(app, static_cast<std::ptrdiff_t>(names.size()));
  const std::string& script = configured.services[app].page_script;
  EXPECT_NE(script.find("\"__SHELL_CONFIG__\""), std::string::npos) << script;
  // The configuration appears as compact JSON, and an empty value is kept rather than dropped.
  EXPECT_NE(script.find(R"({"updateHost":"http://127.0.0.1:4567","uuidHost":""})"), std::string::npos) << script;
  EXPECT_NE(script.find("Object.freeze"), std::string::npos) << script;
}

// A queued test answer takes the place of the user through the registered service, and opens
// to the page exactly what was picked.
class QueuedDialogTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    // Set for the length of each test in this fixture only; TearDown removes it again, so the
    // plain ServicesTest cases run without it.
    ASSERT_EQ(setenv("VELLUMARK_E2E_ECHO", "1", 1), 0);
  }
  void TearDown() override {
    // An assertion that fails midway leaves answers in the queue, and the next test's dialog would
    // then take them.
    while (shell::take_queued_dialog_answer()) {
    }
    unsetenv("VELLUMARK_E2E_ECHO");
    ServicesTest::TearDown();
  }
};

TEST_F(QueuedDialogTest, ASavedPathBecomesWritableAndNothingBesideIt) {
  // Desktop lies outside the scopes, so a write there can succeed only because the dialog has
  // returned this path.
  const std::string saved = (root_ / "Desktop/package.zip").string();
  ASSERT_TRUE(shell::queue_dialog_answer({"save", saved}).ok());
  CommandAnswer answer = call("plugin:dialog|save", {{"defaultPath", saved}});
  ASSERT_EQ(answer.kind, CommandAnswer::Kind::value) << answer.error;
  EXPECT_EQ(answer.value, saved);
  EXPECT_EQ(call("plugin:fs|write_file", {{"path", saved}}, "main", true, "zip").kind, CommandAnswer::Kind::value);
  EXPECT_TRUE(fs::exists(saved));
  // Same folder and same call, only the file differs: the permission covers the path picked and
  // not the folder around it.
  const std::string beside = (root_ / "Desktop/other.zip").string();
  EXPECT_EQ(call("plugin:fs|write_file", {{"path", beside}}, "main", true, "zip").kind, CommandAnswer::Kind::error);
  EXPECT_FALSE(fs::exists(beside));
}

TEST_F(QueuedDialogTest, AnswersAreTakenInOrderAndOneForAnotherDialogFailsItsCall) {
  ASSERT_TRUE(shell::queue_dialog_answer({"confirm", true}).ok());
  // An empty dialog name fits whichever dialog asks next, here ask.
  ASSERT_TRUE(shell::queue_dialog_answer({"", false}).ok());
  ASSERT_TRUE(shell::queue_dialog_answer({"confirm", true}).ok());
  EXPECT_EQ(call("plugin:dialog|confirm", {{"message", "first"}}).value, true);
  EXPECT_EQ(call("plugin:dialog|ask", {{"message", "second"}}).value, false);
  // The third answer was meant for a confirm dialog. The call fails instead of passing over it,
  // and the answer is used up all the same, which is why the queue is empty afterwards.
  CommandAnswer wrong = call("plugin:dialog|open", {});
  EXPECT_EQ(wrong.kind, CommandAnswer::Kind::error);
  EXPECT_NE(wrong.error.find("for a confirm dialog"), std::string::npos) << wrong.error;
  EXPECT_FALSE(shell::take_queued_dialog_answer().has_value());
  // A dialog name that is not known is turned down when it is queued, not when a dialog opens.
  EXPECT_FALSE(shell::queue_dialog_answer({"colour", true}).ok());
}

TEST_F(ServicesTest, FileCallsStayInsideTheScopesAndRefusalsTouchNothing) {
  const fs::path inside = app_data() / "Projects/p/project.json";
  // The folder is made first, so the write that follows depends on the scope alone.
  fs::create_directories(inside.parent_path());
  EXPECT_EQ(call("plugin:fs|write_file", {{"path", inside.string()}}, "main", true, "{}").kind,
            CommandAnswer::Kind::value);
  EXPECT_TRUE(fs::exists(inside));

  const fs::path desktop = root_ / "Desktop/note.txt";
  CommandAnswer refused = call("plugin:fs|write_file", {{"path", desktop.string()}}, "main", true, "x");
  EXPECT_NE(refused.error.find("outside the permitted folders"), std::string::npos) << refused.error;
  // The same call from another window never reaches the file system either.
  const fs::path second = app_data() / "from-second.txt";
  EXPECT_EQ(call("plugin:fs|write_file", {{"path", second.string()}}, "second", true, "x").kind,
            CommandAnswer::Kind::error);
  // The disk is checked as well as the answers: an error that came after the file had been made
  // would fail here.
  EXPECT_FALSE(fs::exists(desktop));
  EXPECT_FALSE(fs::exists(second));

  CommandAnswer folder = call("plugin:path|resolve_directory", {{"directory", "AppData"}});
  EXPECT_EQ(folder.value, app_data().string());
}

// Downloads is among the folders in the settings and is still refused here, so not every folder
// the services know is open to the asset protocol.
TEST_F(ServicesTest, TheAssetProtocolSharesTheScopeFolders) {
  EXPECT_TRUE(set_.asset_scope((app_data() / "Projects/p/skin.png").string()));
  EXPECT_FALSE(set_.asset_scope((root_ / "Downloads/skin.png").string()));
  EXPECT_FALSE(set_.asset_scope((root_ / "Desktop/skin.png").string()));
}

TEST_F(ServicesTest, TheErrorReportBridgeJoinsAfterTheLogWhenGiven) {
  std::vector<std::string> seen;
  // The parts are the script for the page, the handler for envelope calls and the handler for
  // breadcrumb calls. The first records into seen by reference, so seen is declared before the set
  // that keeps the handler.
  ErrorReportBridge bridge{"window.__e2e_reports = true;",
                           [&](const Json& args, std::span<const std::uint8_t> body) -> Result<Json> {
                             seen.push_back("envelope " + args.value("envelope", "") + " " +
                                            std::to_string(body.size()));
                             return Json(nullptr);
                           },
                           [&](const Json&) -> Result<Json> { return make_error("full"); }};
  ServiceSet with_bridge = make(std::move(bridge));
  std::vector<std::string> names = names_of(with_bridge);
  // The checks below index up to 8, so a shorter list has to stop the test here.
  ASSERT_GE(names.size(), 9u);
  EXPECT_EQ(names[7], "log");
  EXPECT_EQ(names[8], "sentry");
  EXPECT_EQ(with_bridge.services[8].page_script, "window.__e2e_reports = true;");
  // The set is passed explicitly because the fixture's own has no bridge and so no service of this
  // name.
  EXPECT_EQ(call("plugin:sentry|envelope", {{"envelope", "e"}}, "main", true, "", &with_bridge).kind,
            CommandAnswer::Kind::value);
  // The text of the handler's error reaches the page unchanged.
  EXPECT_EQ(call("plugin:sentry|breadcrumb", {}, "main", true, "", &with_bridge).error, "full");
  // The body was empty, hence the 0. The breadcrumb call leaves no trace because it went to the
  // other handler.
  EXPECT_EQ(seen, std::vector<std::string>{"envelope e 0"});
}

// Only commands may hold an underscore. Digits, capitals and signs such as "$" end a name, so a
// template like "${command}" yields an empty one.
bool name_char(char c, bool command) {
  return (c >= 'a' && c <= 'z') || c == '-' || (command && c == '_');
}

// The run of name characters at `at`, and where it ends.
std::pair<std::string, std::size_t> name_at(const std::string& text, std::size_t at, bool command) {
  // For "plugin:fs|read" with at = 7 the result is "fs" and 9, the position of the bar. When no
  // name starts at `at`, the string is empty and the end equals `at`.
  std::size_t end = at;
  while (end < text.size() && name_char(text[end], command)) ++end;
  return {text.substr(at, end - at), end};
}

// Every "plugin:SERVICE|COMMAND" the web interface names, written out or as plugin("SERVICE", "COMMAND").
std::set<std::pair<std::string, std::string>> service_calls_in(const std::string& source) {
  std::set<std::pair<std::string, std::string>> found;
  for (std::size_t at = source.find("plugin:"); at != std::string::npos; at = source.find("plugin:", at + 1)) {
    // 7 is the length of "plugin:". The service ends at the bar, and the command starts one past
    // it.
    auto [service, bar] = name_at(source, at + 7, false);
    // The end may equal the length of the source, so that is tested before the character is read.
    if (service.empty() || bar >= source.size() || source[bar] != '|') continue;
    auto [command, end] = name_at(source, bar + 1, true);
    if (!command.empty()) found.emplace(service, command);
  }
  for (std::size_t at = source.find("plugin(\""); at != std::string::npos; at = source.find("plugin(\"", at + 1)) {
    // 8 is the length of the opening up to and including the first quote. In plugin("fs", "x") the
    // service starts at 8, its closing quote is at 10 and the next opening quote at 13.
    auto [service, close] = name_at(source, at + 8, false);
    std::size_t open = source.find('"', close + 1);
    // The service name must end right at a quote; otherwise it held some other character and would
    // be recorded only in part.
    if (service.empty() || open == std::string::npos || source.compare(close, 1, "\"") != 0) continue;
    auto [command, end] = name_at(source, open + 1, true);
    // The command must likewise run up to its closing quote. Repeated calls fall together in the
    // set.
    if (!command.empty() && end < source.size() && source[end] == '"') found.emplace(service, command);
  }
  return found;
}

std::set<std::pair<std::string, std::string>> service_calls_in_web(const fs::path& web) {
  std::set<std::pair<std::string, std::string>> found;
  for (const char* folder : {"lib", "app", "components", "stores"}) {
    // A folder that does not exist is passed over, so a wrong root gives few or no calls instead
    // of an error; the test that uses this sets a minimum count.
    if (!fs::exists(web / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(web / folder)) {
      const std::string extension = entry.path().extension().string();
      // Only TypeScript sources are read, and regular files only, since a folder's name could end
      // in .ts too.
      if (!entry.is_regular_file() || (extension != ".ts" && extension != ".tsx")) continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      found.merge(service_calls_in(text.str()));
    }
  }
  return found;
}

// The scope folders and the shell's own folders come from one rule: an XDG variable that is not
// an absolute path is ignored, so a relative one cannot make the pages' scope name other folders
// than the application writes (or folders below the working folder).
TEST_F(ServicesTest, ScopeFoldersIgnoreARelativeXdgVariableAsTheDataFoldersDo) {
  const fs::path home = root_ / "home";
  fs::create_directories(home);
  // Copied into a string because setenv may invalidate the pointer from getenv.
  const std::string previous_home = getenv("HOME") != nullptr ? getenv("HOME") : "";
  ASSERT_EQ(setenv("HOME", home.c_str(), 1), 0);
  ASSERT_EQ(setenv("XDG_DATA_HOME", "relative/data", 1), 0);
  ASSERT_EQ(setenv("XDG_STATE_HOME", "relative/state", 1), 0);
  const shell::ScopeFolders folders = application_scope_folders("Vellumark");
  // Checked twice: first against the folders written out, then against what the shell's own
  // functions return. The second pair fails if the two ever stop following the same rule.
  EXPECT_EQ(folders.app_data, (home / ".local/share/Vellumark").string());
  EXPECT_EQ(folders.app_local_data, (home / ".local/state/Vellumark").string());
  EXPECT_EQ(folders.app_data, shell::roaming_app_data_dir("Vellumark")->string());
  EXPECT_EQ(folders.app_local_data, shell::local_app_data_dir("Vellumark")->string());
  // Removed again so that later tests in this process do not see the relative values.
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_STATE_HOME");
  setenv("HOME", previous_home.c_str(), 1);
}

TEST(WebServiceCalls, BothSpellingsAreFound) {
  // Two of the four calls name both parts literally, one in each spelling. The template has no
  // command after the bar and plugin(name, "x") has no quote after the bracket, so neither is
  // reported.
  const std::string source =
      "invoke(\"plugin:fs|read_text_file\", {}); const X = plugin(\"clipboard-manager\", \"write_text\");\n"
      "`plugin:fs|${command}`; plugin(name, \"x\");";
  EXPECT_EQ(service_calls_in(source), (std::set<std::pair<std::string, std::string>>{
                                          {"clipboard-manager", "write_text"}, {"fs", "read_text_file"}}));
}

TEST_F(ServicesTest, EveryServiceCallOfTheWebInterfaceIsGrantedAndRegistered) {
  const auto calls = service_calls_in_web(VELLUMARK_WEB_SOURCE_DIR);
  // Without a minimum, a wrong folder would give an empty set and the loop below would pass
  // without checking anything.
  ASSERT_GT(calls.size(), 20u) << "the scan found too few calls to be looking at the web interface";
  const std::vector<std::string> registered = names_of(set_);
  for (const auto& [service, command] : calls) {
    const std::string name = "plugin:" + service + "|" + command;
    // A command needs both: the grant lets it past the guard, and the service is what answers it.
    // Either one missing would show only when a page makes the call.
    EXPECT_TRUE(main_capability_policy().allowed_commands.contains(name)) << name << " is not granted";
    EXPECT_NE(std::find(registered.begin(), registered.end(), service), registered.end())
        << name << ": no service " << service;
    // The store commands are in the permission set without a service behind them, as the guard
    // test shows, so a grant alone proves nothing for them.
    EXPECT_NE(service, "store") << name << ": there is no store service";
  }
}

}  // namespace
}  // namespace vellumark
