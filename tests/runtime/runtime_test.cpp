// The worker pool: parallel workers, contained task failures, draining on destruction.
#include "platform/runtime/runtime.hpp"

#include <sched.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vellumark::runtime {
namespace {

using namespace std::chrono_literals;

// Restores the process's failure hook when a test ends.
class FailureHookScope {
 public:
  // Installing a hook returns the one it replaces, which is kept for the destructor. A hook that
  // captures locals needs them declared before the scope, so that they outlive it.
  explicit FailureHookScope(FailureHook hook) : previous_(set_task_failure_hook(std::move(hook))) {}
  ~FailureHookScope() { set_task_failure_hook(std::move(previous_)); }

 private:
  FailureHook previous_;
};

TEST(Runtime, TasksRunOnSeveralWorkersAtOnce) {
  Runtime runtime(4);
  ASSERT_EQ(runtime.worker_count(), 4u);
  // Each task waits for all four to arrive: only four threads at once can get them through.
  std::latch all_arrived(4);
  std::atomic<int> done{0};
  for (int i = 0; i < 4; ++i) {
    runtime.spawn([&] {
      all_arrived.arrive_and_wait();
      ++done;
    });
  }
  // Polls for about 5 s at most (500 times 10 ms) and leaves as soon as all four are through.
  for (int i = 0; i < 500 && done.load() < 4; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(done.load(), 4);
}

TEST(Runtime, AThrowingTaskIsReportedAndTheWorkerGoesOn) {
  std::promise<std::string> reported;
  // The order of declarations matters: the runtime below is destroyed first, then the hook is put
  // back, then the promise goes.
  FailureHookScope scope([&](std::string_view message) { reported.set_value(std::string(message)); });
  Runtime runtime(1);
  std::promise<void> later_task_ran;
  runtime.spawn([] { throw std::runtime_error("disk on fire"); });
  // With a single worker this task can run only if that worker survived the throw before it.
  runtime.spawn([&] { later_task_ran.set_value(); });
  auto report = reported.get_future();
  ASSERT_EQ(report.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(report.get(), "disk on fire");
  EXPECT_EQ(later_task_ran.get_future().wait_for(10s), std::future_status::ready);
}

TEST(Runtime, ANonStandardExceptionIsContainedToo) {
  std::promise<std::string> reported;
  FailureHookScope scope([&](std::string_view message) { reported.set_value(std::string(message)); });
  Runtime runtime(1);
  // An int has no what(), so a fixed text is reported in its place.
  runtime.spawn([] { throw 42; });
  auto report = reported.get_future();
  ASSERT_EQ(report.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(report.get(), "unknown exception");
}

TEST(Runtime, DestructionRunsTheTasksAlreadyQueued) {
  std::vector<int> order;
  {
    Runtime runtime(1);
    std::promise<void> release;
    auto released = release.get_future().share();
    // Holds the only worker until the release, so the five tasks pile up behind it. The future is
    // captured by value because the locals declared after the runtime are destroyed before it
    // drains.
    runtime.spawn([released] { released.wait(); });
    for (int i = 0; i < 5; ++i) {
      // Needs no lock: one worker does the appending, and the test reads the vector after the
      // runtime is gone.
      runtime.spawn([&order, i] { order.push_back(i); });
    }
    release.set_value();
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Runtime, TheShellRuntimeIsOneAndSizedByTheHardware) {
  Runtime& first = shell_runtime();
  EXPECT_EQ(&first, &shell_runtime());
  EXPECT_EQ(first.worker_count(), default_worker_count());
  // Two is the floor, even on a machine with one processor.
  EXPECT_GE(first.worker_count(), 2u);
}

// Under taskset or a cgroup cpuset the processors online are not the ones the process may use.
TEST(Runtime, UsableProcessorsFollowTheAffinityMask) {
  // The affinity mask belongs to a thread, so a thread of its own keeps the narrowed mask away
  // from the other tests.
  std::thread pinned([] {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    EXPECT_EQ(usable_processor_count(), static_cast<std::size_t>(CPU_COUNT(&allowed)));
    // Processor 0 may be outside the mask, so the first permitted one is looked up.
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    EXPECT_EQ(usable_processor_count(), 1u);
  });
  pinned.join();
}

}  // namespace
}  // namespace vellumark::runtime
