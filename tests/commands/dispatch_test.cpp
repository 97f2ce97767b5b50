// The dispatcher: the nine names, their argument errors, where commands run and one answer per call.
#include "src/commands/dispatch_command.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/commands/fake_app.hpp"
#include "tests/commands/fake_responder.hpp"

namespace vellumark {
namespace {

using testing::FakeApp;
using testing::FakeResponder;
using testing::make_call;

// Each test sends one call through dispatch() and reads the answer back from the FakeResponder
// that travelled with it. The ApplicationCommands and Dispatcher tests use the application's own
// commands, with FakeApp in place of the real window handle. The DispatcherMechanics tests pass
// TEST_COMMANDS instead, so that threads, exceptions and repeated answers can be provoked at will.
// Those commands are plain functions, so a test that must steer one does it through the
// namespace-level promise pointers, which it sets before dispatching.
struct Dispatched {
  bool handled;
  std::shared_ptr<FakeResponder> responder;
};

// The responder is shared between the call and the result because a task command may still be
// running when this returns. The caller decides whether to wait() for the answer or to look at
// count() at once.
Dispatched dispatch(const DispatchEnv& env, std::string name, Json args) {
  auto responder = std::make_shared<FakeResponder>();
  auto call = make_call(std::move(name), std::move(args), responder);
  const bool handled = dispatch_command(call, env);
  return {handled, responder};
}

struct AnswerCase {
  const char* name;
  const char* command;
  const char* args;
  const char* value;  // the JSON answer, or null when the call is rejected
  // Read only when value is null, so the rows that expect a value leave it null.
  const char* error;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class ApplicationCommands : public ::testing::TestWithParam<AnswerCase> {
 protected:
  runtime::Runtime runtime_{2};
};

// The arguments are parsed from JSON text, so a row can tell a missing key from an explicit null:
// {} and {"path":null} give two different messages.
TEST_P(ApplicationCommands, AnswerOnceWithTheExactText) {
  const AnswerCase& c = GetParam();
  FakeApp app;
  auto [handled, responder] = dispatch(DispatchEnv{&runtime_, &app}, c.command, Json::parse(c.args));
  ASSERT_TRUE(handled);
  auto answer = responder->wait();
  ASSERT_TRUE(answer.has_value());
  if (c.value != nullptr) {
    // Asserts the kind before the value, and prints the error text when a command that should
    // succeed was rejected.
    ASSERT_EQ(answer->kind, shell::CommandAnswer::Kind::value) << answer->error;
    EXPECT_EQ(answer->value, Json::parse(c.value));
  } else {
    ASSERT_EQ(answer->kind, shell::CommandAnswer::Kind::error);
    EXPECT_EQ(answer->error, c.error);
  }
  // wait() leaves the first answer in the responder's list, so the count still includes it and
  // must be exactly one.
  EXPECT_EQ(responder->count(), 1u);
}

// The package_pack rows fix the order of the checks: with {} the message names path, and once path
// is given it names finalFilePath. A wrong type is reported with the value found, as in integer
// `5` or string "db". The message is compared whole, so changing a word of it breaks a row.
// Arguments that a command does not know, such as x for bring_to_front, are no error.
INSTANTIATE_TEST_SUITE_P(
    Table, ApplicationCommands,
    ::testing::Values(
        AnswerCase{"BringToFrontIsNull", "bring_to_front", R"({})", "null", nullptr},
        AnswerCase{"BringToFrontIgnoresArguments", "bring_to_front", R"({"path":5,"x":[1]})", "null", nullptr},
        AnswerCase{"SessionUuidBeforeTheTaskIsEmpty", "get_session_uuid", R"({"ignored":true})", R"("")", nullptr},
        AnswerCase{"OpenWithoutPath", "open_something", R"({})", nullptr,
                   "invalid args `path` for command `open_something`: command open_something missing required key "
                   "path"},
        AnswerCase{"OpenWithANumber", "open_something", R"({"path":5})", nullptr,
                   "invalid args `path` for command `open_something`: invalid type: integer `5`, expected a string"},
        AnswerCase{"OpenWithNull", "open_something", R"({"path":null})", nullptr,
                   "invalid args `path` for command `open_something`: invalid type: null, expected a string"},
        AnswerCase{"PackNamesTheFirstMissingKey", "package_pack", R"({})", nullptr,
                   "invalid args `path` for command `package_pack`: command package_pack missing required key path"},
        AnswerCase{"PackNamesTheNextMissingKey", "package_pack", R"({"path":"/x/"})", nullptr,
                   "invalid args `finalFilePath` for command `package_pack`: command package_pack missing required "
                   "key finalFilePath"},
        AnswerCase{"PackWithATextForAList", "package_pack",
                   R"({"path":"/x/","finalFilePath":"/y.zip","excludedFolders":"db"})", nullptr,
                   "invalid args `excludedFolders` for command `package_pack`: invalid type: string \"db\", "
                   "expected a sequence"},
        // Null lists pass the argument rules; the run itself then fails, with its reason.
        AnswerCase{"PackWithNullOptionalsRuns", "package_pack",
                   R"({"path":"/nonexistent-vm-tree/","finalFilePath":"/nonexistent-vm-dir/out.zip",)"
                   R"("excludedFolders":null,"excludedFiles":null})",
                   nullptr,
                   "cannot write the archive /nonexistent-vm-dir/out.zip: the folder it goes into is gone (No such file "
                   "or directory) (cause: folder-gone)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Names are matched exactly: a capital letter or a trailing space is enough to miss. The
// dispatcher then returns false and leaves the responder untouched, so the caller can still answer
// the call itself.
TEST(Dispatcher, NamesOutsideTheNineAreNotHandledAndNotAnswered) {
  for (const char* name : {"Bring_to_front", "bring_to_front ", "GET_SESSION_UUID", "plugin:fs|read_file", ""}) {
    auto [handled, responder] = dispatch(DispatchEnv{}, name, Json::object());
    EXPECT_FALSE(handled) << name;
    EXPECT_EQ(responder->count(), 0u) << name;
  }
}

TEST(Dispatcher, BringToFrontFocusesTheMainWindowOnly) {
  FakeApp app;
  // The runtime pointer is null because a main-thread command runs without it.
  auto [handled, responder] = dispatch(DispatchEnv{nullptr, &app}, "bring_to_front", Json::object());
  ASSERT_TRUE(handled);
  // A main-thread command is answered before the dispatcher returns.
  EXPECT_EQ(responder->count(), 1u);
  // FakeApp records every window action in order, so comparing the whole list also shows that
  // nothing else was asked, such as show or minimize.
  EXPECT_EQ(app.calls, std::vector<std::string>{"set_focus main"});
}

// has_window() is answered by the fake but not recorded, so an empty list means that no action was
// tried on the absent window.
TEST(Dispatcher, BringToFrontWithoutTheMainWindowAnswersNull) {
  FakeApp app;
  app.has_main = false;
  auto [handled, responder] = dispatch(DispatchEnv{nullptr, &app}, "bring_to_front", Json::object());
  ASSERT_TRUE(handled);
  EXPECT_EQ(responder->wait()->value, nullptr);
  EXPECT_TRUE(app.calls.empty());
}

TEST(Dispatcher, AFailedFocusIsIgnored) {
  FakeApp app;
  // The fake still records the call but returns an error from it, which the command must swallow
  // and answer with null.
  app.failing_call = "set_focus";
  auto [handled, responder] = dispatch(DispatchEnv{nullptr, &app}, "bring_to_front", Json::object());
  auto answer = responder->wait();
  ASSERT_EQ(answer->kind, shell::CommandAnswer::Kind::value);
  EXPECT_EQ(answer->value, nullptr);
}

// Commands of a table of the test's own, to see the dispatcher's mechanics on their own.
std::promise<void>* task_release = nullptr;
// Set by the test before it dispatches blocking_task. The promise is a local of that test, so the
// test has to wait for the answer before it returns.
std::promise<std::thread::id>* task_thread = nullptr;
CommandDone kept_done;
std::promise<void>* second_answered = nullptr;

// A thread id has no JSON form, so its hash is sent and the test compares it with the hash of its
// own id.
Result<Json> run_on_main(const Json&) { return Json(std::hash<std::thread::id>{}(std::this_thread::get_id())); }
// Reports its thread before it blocks, so the test can know that the command has started while no
// answer can exist yet. A promise gives out its future only once, so each run needs fresh
// promises.
Result<Json> run_blocking_task(const Json&) {
  task_thread->set_value(std::this_thread::get_id());
  task_release->get_future().wait();
  return Json("released");
}
Result<Json> run_throwing(const Json&) { throw std::runtime_error("boom"); }
// Throws something that is not a std::exception, so there is no what() to put into the answer.
Result<Json> run_throwing_other(const Json&) { throw 7; }
// Returns without calling its CommandDone, which is destroyed here unused; the dispatcher must
// still answer the call.
void start_dropping(const CommandEnv&, const Json&, CommandDone) {}
void start_twice(const CommandEnv&, const Json&, CommandDone done) {
  done(Json(1));
  done(Json(2));
}
Result<Json> run_waiting_for_second(const Json&) {
  second_answered->get_future().wait();
  return Json("first");
}
Result<Json> run_second(const Json&) { return Json("second"); }

// The table mixes functions that return a Result with functions that receive a CommandDone and
// answer through it. The same run_throwing stands under both modes, so a throw is tested on the
// calling thread and on a worker.
constexpr std::array TEST_COMMANDS{
    CommandSpec{"on_main", CommandMode::main_thread, run_on_main},
    CommandSpec{"blocking_task", CommandMode::task, run_blocking_task},
    CommandSpec{"throwing_task", CommandMode::task, run_throwing},
    CommandSpec{"throwing_main", CommandMode::main_thread, run_throwing},
    CommandSpec{"throwing_other", CommandMode::task, run_throwing_other},
    CommandSpec{"dropping", CommandMode::task, start_dropping},
    CommandSpec{"twice", CommandMode::main_thread, start_twice},
    CommandSpec{"waiting_for_second", CommandMode::task, run_waiting_for_second},
    CommandSpec{"second", CommandMode::task, run_second},
};

class DispatcherMechanics : public ::testing::Test {
 protected:
  DispatchEnv env() { return DispatchEnv{&runtime_, nullptr, TEST_COMMANDS}; }
  // TwoTasksMayAnswerInEitherOrder needs this runtime to run two tasks at once: with a single
  // worker the first would block it and the second would never start.
  runtime::Runtime runtime_{2};
};

TEST_F(DispatcherMechanics, MainThreadCommandsRunOnTheCallingThread) {
  auto [handled, responder] = dispatch(env(), "on_main", Json::object());
  ASSERT_TRUE(handled);
  // Checked without wait(), since the answer has to be there by the time dispatch() returns.
  ASSERT_EQ(responder->count(), 1u);
  EXPECT_EQ(responder->wait()->value, Json(std::hash<std::thread::id>{}(std::this_thread::get_id())));
}

TEST_F(DispatcherMechanics, TaskCommandsRunOnAWorkerAndAnswerAfterTheDispatcherReturned) {
  std::promise<void> release;
  std::promise<std::thread::id> ran_on;
  task_release = &release;
  task_thread = &ran_on;
  auto [handled, responder] = dispatch(env(), "blocking_task", Json::object());
  ASSERT_TRUE(handled);
  // get() blocks until the command has started. The command then sits on task_release, so a count
  // of zero on the next line cannot depend on timing.
  EXPECT_NE(ran_on.get_future().get(), std::this_thread::get_id());
  EXPECT_EQ(responder->count(), 0u);
  release.set_value();
  EXPECT_EQ(responder->wait()->value, Json("released"));
}

TEST_F(DispatcherMechanics, TwoTasksMayAnswerInEitherOrder) {
  std::promise<void> second_done;
  second_answered = &second_done;
  auto first = dispatch(env(), "waiting_for_second", Json::object());
  auto second = dispatch(env(), "second", Json::object());
  EXPECT_EQ(second.responder->wait()->value, Json("second"));
  // The first task is released only after the second has answered, which forces the reverse of the
  // dispatch order.
  second_done.set_value();
  EXPECT_EQ(first.responder->wait()->value, Json("first"));
}

struct FailureCase {
  const char* command;
  const char* error;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.command; }

// DispatcherMechanics already derives from ::testing::Test, so only the parameter interface is
// added; TestWithParam would bring in a second Test base.
class DispatcherFailures : public DispatcherMechanics, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DispatcherFailures, RejectTheCallOnce) {
  auto [handled, responder] = dispatch(env(), GetParam().command, Json::object());
  ASSERT_TRUE(handled);
  auto answer = responder->wait();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->kind, shell::CommandAnswer::Kind::error);
  EXPECT_EQ(answer->error, GetParam().error);
  EXPECT_EQ(responder->count(), 1u);
}

// A failure text starts with the command's name: a runtime_error("boom") in throwing_task gives
// "throwing_task failed: boom", while the thrown int has no text and becomes "unknown exception".
INSTANTIATE_TEST_SUITE_P(Cases, DispatcherFailures,
                         ::testing::Values(FailureCase{"throwing_task", "throwing_task failed: boom"},
                                           FailureCase{"throwing_main", "throwing_main failed: boom"},
                                           FailureCase{"throwing_other", "throwing_other failed: unknown exception"},
                                           FailureCase{"dropping", "dropping ended without an answer"}),
                         [](const auto& info) { return std::string(info.param.command); });

// The command answers 1 and then 2 before dispatch() returns, so a count of one shows that the
// second answer was dropped and did not merely come late.
TEST_F(DispatcherMechanics, OnlyTheFirstAnswerCounts) {
  auto [handled, responder] = dispatch(env(), "twice", Json::object());
  ASSERT_EQ(responder->count(), 1u);
  EXPECT_EQ(responder->wait()->value, Json(1));
}

}  // namespace
}  // namespace vellumark
