// The start-up's context thread and its fatal ends (each in a child process).
#include "src/startup/startup.hpp"
#include "tests/startup/run_vellumark.hpp"
#include "src/startup/release_name.hpp"
#include "platform/log/glib_log_bridge.hpp"
#include "platform/log/log_sink.hpp"

#include <glib.h>

#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <limits>
#include <thread>

namespace vellumark {
namespace {

using ::testing::ExitedWithCode;

// pthread_getattr_np, a GNU extension, reads the attributes of the running thread, so the result
// is the size it really has and not the default for new threads. The attributes may own memory and
// have to be destroyed.
std::size_t current_stack_size() {
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

TEST(ContextThread, RunsOnAThreadOfItsOwnWithAnEightMebibyteStack) {
  const auto caller = std::this_thread::get_id();
  // Both values are taken inside the callback, on the new thread. The caller's id is read
  // beforehand for comparison.
  auto made = build_on_context_thread<std::pair<std::size_t, bool>>([&]() -> Result<std::pair<std::size_t, bool>> {
    return std::make_pair(current_stack_size(), std::this_thread::get_id() != caller);
  });
  // At least, not exactly: the system may round a stack size up.
  EXPECT_GE(made.first, CONTEXT_STACK_BYTES);
  EXPECT_TRUE(made.second);
}

class StartupFatal : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The callback's error does not come back to the caller; it ends the process. The pattern covers
// the whole output, so nothing else may be printed.
TEST_F(StartupFatal, AFailingContextEndsTheProcessWith101) {
  EXPECT_EXIT(build_on_context_thread<int>([]() -> Result<int> { return make_error("no asset table"); }),
              ExitedWithCode(101), "^failed to build the application context: no asset table\n$");
}

TEST_F(StartupFatal, AThreadThatCannotStartEndsTheProcessWith101) {
  // No machine can give a stack of half the address space.
  EXPECT_EXIT(build_on_context_thread<int>([]() -> Result<int> { return 1; },
                                           std::numeric_limits<std::size_t>::max() / 2),
              ExitedWithCode(101), "^unable to create thread with 8MiB stack: ");
}

TEST_F(StartupFatal, ARuntimeThatCannotBeBuiltEndsTheProcessWith101) {
  // A count this large cannot be met, so building fails. Only the start of the message is checked,
  // as the reason after it may vary.
  EXPECT_EXIT(build_main_runtime(std::numeric_limits<std::size_t>::max()), ExitedWithCode(101),
              "^Failed building the Runtime: ");
}

class StartupProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vm-start-XXXXXX").string();
    home_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { std::filesystem::remove_all(home_); }
  std::filesystem::path home_;
};

// The child gets only the variables that run_vellumark lists, and no display is among them, even
// when the tests themselves run on one. Standard error is compared in full, so a stray toolkit
// warning would fail the test.
TEST_F(StartupProcess, WithoutADisplayTheRunFailsWithTheMissingRuntimeError) {
  const testing::ProcessEnd end = testing::run_vellumark(home_);
  EXPECT_EQ(end.exit_code, 101);
  EXPECT_EQ(end.standard_error,
            "error while running the application: Could not find the webview runtime, make sure it is installed\n");
}

TEST_F(StartupProcess, ALogFolderThatCannotBeMadeFailsTheStart) {
  std::ofstream(home_ / "state-file") << "not a folder";
  // Giving XDG_STATE_HOME here replaces the helper's default. It names a regular file, so no
  // folder can be made below it. This run has no display either, so getting the log error shows
  // that the log is opened before the missing display is noticed.
  const testing::ProcessEnd end = testing::run_vellumark(home_, {"XDG_STATE_HOME=" + (home_ / "state-file").string()});
  EXPECT_EQ(end.exit_code, 101);
  EXPECT_THAT(end.standard_error,
              ::testing::StartsWith("error while running the application: cannot create the logs folder "));
}

TEST(Startup, GlibRecordsReachTheLogSinkWithTheirDomainAsTarget) {
  std::vector<std::string> seen;
  // The sink refers to the local list, so the previous sink has to be back in place before the
  // list goes away.
  LogSink previous = set_log_sink([&](const LogRecord& record) {
    seen.push_back(fmt::format("{} {} {}", log_level_name(record.level), record.target, record.message));
  });
  route_toolkit_log_to_log_sink();
  g_log("Gtk", G_LOG_LEVEL_WARNING, "no theme %s", "Adwaita");
  g_log("GLib-GIO", G_LOG_LEVEL_MESSAGE, "mounted");
  // The domain arrives unchanged as the target, and a record from "mdns_sd" still reaches the
  // sink: dropping targets is left to the native log. The levels map as critical to ERROR, warning
  // to WARN and message to INFO.
  g_log("mdns_sd", G_LOG_LEVEL_CRITICAL, "assertion failed");
  set_log_sink(std::move(previous));
  EXPECT_EQ(seen, (std::vector<std::string>{"WARN Gtk no theme Adwaita", "INFO GLib-GIO mounted",
                                            "ERROR mdns_sd assertion failed"}));
}

TEST(Startup, TheReleaseIsThePackageAtItsVersion) {
  EXPECT_EQ(RELEASE_NAME(), "app@1.0.8");
  // Equal addresses show that each call returns the same object and not a new string.
  EXPECT_EQ(&RELEASE_NAME(), &RELEASE_NAME());
}

// Without an argument the runtime takes the library's default, compared here by calling it, since
// the number may differ between machines.
TEST(Startup, TheMainRuntimeHasTheDefaultWorkers) {
  EXPECT_EQ(build_main_runtime()->worker_count(), runtime::default_worker_count());
}

}  // namespace
}  // namespace vellumark
