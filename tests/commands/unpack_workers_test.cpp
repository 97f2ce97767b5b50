// The unpacking threads: whatever a job throws fails that job alone, and every job ends.
#include "src/commands/unpack_workers.hpp"

#include <algorithm>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vellumark {
namespace {

// Runs numbered jobs on worker threads, makes some jobs or the per-thread state throw, and checks
// that each index is recorded as run or failed. The callbacks may write these records from several
// threads, so they take one mutex; the tests read them without it after run_on_threads has
// returned. Both tests run with one thread and with four.
struct Ends {
  std::mutex mutex;
  std::set<std::size_t> ran;
  std::vector<std::pair<std::size_t, std::string>> failed;
};

struct WorkerCase {
  const char* name;
  std::size_t threads;
};

void PrintTo(const WorkerCase& c, std::ostream* out) { *out << c.name; }

class UnpackWorkers : public ::testing::TestWithParam<WorkerCase> {};

TEST_P(UnpackWorkers, AJobThatThrowsFailsAloneAndTheOthersRun) {
  Ends ends;
  run_on_threads(
      40, GetParam().threads, [] { return 0; },
      [&](int&, std::size_t at) {
        if (at == 7) throw std::bad_alloc();
        if (at == 21) throw 42;  // not even an exception class
        std::lock_guard lock(ends.mutex);
        ends.ran.insert(at);
      },
      [&](std::size_t at, const std::string& reason) noexcept {
        std::lock_guard lock(ends.mutex);
        ends.failed.emplace_back(at, reason);
      });
  // 40 jobs less the two that throw; a set keeps distinct indexes, so a job run twice could not
  // make up for a lost one.
  EXPECT_EQ(ends.ran.size(), 38u);
  // Threads may fail in either order, so sorting by index makes the comparisons below stable.
  std::sort(ends.failed.begin(), ends.failed.end());
  ASSERT_EQ(ends.failed.size(), 2u);
  EXPECT_EQ(ends.failed[0], (std::pair<std::size_t, std::string>{7, std::bad_alloc().what()}));
  EXPECT_EQ(ends.failed[1], (std::pair<std::size_t, std::string>{21, "unknown failure"}));
}

TEST_P(UnpackWorkers, JobsOfAThreadWhoseStateCannotBeMadeFailInsteadOfVanishing) {
  Ends ends;
  run_on_threads(
      12, GetParam().threads, []() -> int { throw std::bad_alloc(); },
      [&](int&, std::size_t at) {
        std::lock_guard lock(ends.mutex);
        ends.ran.insert(at);
      },
      [&](std::size_t at, const std::string&) noexcept {
        std::lock_guard lock(ends.mutex);
        ends.failed.emplace_back(at, "");
      });
  EXPECT_TRUE(ends.ran.empty());
  // No thread has a state to work with, yet each of the 12 jobs must still be reported.
  EXPECT_EQ(ends.failed.size(), 12u);
}

INSTANTIATE_TEST_SUITE_P(Threads, UnpackWorkers,
                         ::testing::Values(WorkerCase{"CallerOnly", 1}, WorkerCase{"Four", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vellumark
