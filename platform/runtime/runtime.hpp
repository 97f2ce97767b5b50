// A multi-threaded worker pool on which tasks are spawned; a failing task never ends the process.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/result.hpp"

namespace vellumark::runtime {

using Task = std::function<void()>;

class Runtime {
 public:
  // Throws when the workers cannot be started (std::system_error) or held; create() answers an error.
  explicit Runtime(std::size_t workers);
  ~Runtime() noexcept;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  static Result<std::unique_ptr<Runtime>> create(std::size_t workers);

  // Queues a task for a worker. A task that throws is caught on its worker and reported with
  // report_task_failure; the worker goes on with the next task. Safe from any thread.
  void spawn(Task task);

  std::size_t worker_count() const noexcept { return workers_.size(); }

 private:
  void work() noexcept;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// The number of workers a runtime gets by default: one per hardware thread, at least two.
std::size_t default_worker_count() noexcept;

// The processors this process may run on: the affinity mask (taskset, cgroup cpusets), which
// hardware_concurrency ignores; at least 1.
std::size_t usable_processor_count() noexcept;

// The runtime on which commands and the session task run. Created on first use and never
// destroyed: workers may still be busy (a handler being launched, a file being written) when
// the process ends, and joining them at exit would hold the exit up.
Runtime& shell_runtime();

// Where a failed task's message goes besides standard error (the error-reporting client hooks
// in here). Returns the hook it replaced; an empty hook removes it. Safe from any thread.
using FailureHook = std::function<void(std::string_view message)>;
FailureHook set_task_failure_hook(FailureHook hook);

// Writes "task failed: MESSAGE" to standard error and hands the message to the hook.
void report_task_failure(std::string_view message) noexcept;

}  // namespace vellumark::runtime
