// The start-up's context thread and its fatal ends (each in a child process).
#include "src/main/startup.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <limits>
#include <thread>

namespace vellumark {
namespace {

using ::testing::ExitedWithCode;

// Checks where the context builder runs and how start-up failures end the process. The stack size
// is read from inside the running thread, so it is the size really given and not the one asked
// for. The fatal cases exit, so they run in child processes, matched on exit code and stderr.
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
  auto made = build_on_context_thread<std::pair<std::size_t, bool>>([&]() -> Result<std::pair<std::size_t, bool>> {
    return std::make_pair(current_stack_size(), std::this_thread::get_id() != caller);
  });
  // At least, not equal, since the system may give more than was asked.
  EXPECT_GE(made.first, CONTEXT_STACK_BYTES);
  EXPECT_TRUE(made.second);
}

class StartupFatal : public ::testing::Test {
 protected:
  // The threadsafe style starts the test program afresh for the child instead of going on from a
  // fork, which matters in a process that may have threads.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StartupFatal, AFailingContextEndsTheProcessWith101) {
  EXPECT_EXIT(build_on_context_thread<int>([]() -> Result<int> { return make_error("no asset table"); }),
              ExitedWithCode(101), "^failed to build the application context: no asset table\n$");
}

// The size passed here replaces the default, yet the message still says 8MiB. The pattern has no
// end mark, so the reason after the colon may vary.
TEST_F(StartupFatal, AThreadThatCannotStartEndsTheProcessWith101) {
  // No machine can give a stack of half the address space.
  EXPECT_EXIT(build_on_context_thread<int>([]() -> Result<int> { return 1; },
                                           std::numeric_limits<std::size_t>::max() / 2),
              ExitedWithCode(101), "^unable to create thread with 8MiB stack: ");
}

TEST_F(StartupFatal, ARuntimeThatCannotBeBuiltEndsTheProcessWith101) {
  EXPECT_EXIT(build_main_runtime(std::numeric_limits<std::size_t>::max()), ExitedWithCode(101),
              "^Failed building the Runtime: ");
}

TEST(Startup, TheMainRuntimeHasTheDefaultWorkers) {
  EXPECT_EQ(build_main_runtime()->worker_count(), runtime::default_worker_count());
}

}  // namespace
}  // namespace vellumark
