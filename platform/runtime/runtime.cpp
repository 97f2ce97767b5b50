// The worker pool, its task failure path and the shell's process-wide runtime.
#include "platform/runtime/runtime.hpp"

#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include "platform/base/processors.hpp"
#include "platform/base/thread.hpp"

namespace vellumark::runtime {
namespace {

// FAILURE_HOOK: set by the start-up thread once reporting runs (and by tests), read by any
// worker whose task failed.
std::mutex FAILURE_HOOK_MUTEX;
std::shared_ptr<const FailureHook> FAILURE_HOOK;

}  // namespace

Runtime::Runtime(std::size_t workers) {
  if (workers == 0) {
    workers = 1;
  }
  workers_.reserve(workers);
  try {
    for (std::size_t i = 0; i < workers; ++i) {
      workers_.push_back(start_thread([this] { work(); }));
    }
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) {
      worker.join();
    }
    throw;
  }
}

Runtime::~Runtime() noexcept {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) {
    worker.join();
  }
}

Result<std::unique_ptr<Runtime>> Runtime::create(std::size_t workers) {
  try {
    return std::make_unique<Runtime>(workers);
  } catch (const std::exception& failure) {
    return make_error(failure.what());
  }
}

void Runtime::spawn(Task task) {
  if (!task) {
    return;
  }
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

// Workers drain the queue before they stop, so tasks spawned before destruction still run.
void Runtime::work() noexcept {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) {
        return;
      }
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& failure) {
      report_task_failure(failure.what());
    } catch (...) {
      report_task_failure("unknown exception");
    }
    // The task's captures are released here, outside the catch, so that a destructor that
    // itself spawns (an answer sent on drop, a lock handed over) does not run under the lock.
    task = nullptr;
  }
}

std::size_t default_worker_count() noexcept {
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware < 2 ? 2 : hardware;
}

std::size_t usable_processor_count() noexcept { return usable_processors(); }

Runtime& shell_runtime() {
  static Runtime* const runtime = new Runtime(default_worker_count());
  return *runtime;
}

FailureHook set_task_failure_hook(FailureHook hook) {
  auto replacement = hook ? std::make_shared<const FailureHook>(std::move(hook)) : nullptr;
  std::lock_guard lock(FAILURE_HOOK_MUTEX);
  auto previous = std::exchange(FAILURE_HOOK, std::move(replacement));
  return previous ? *previous : FailureHook{};
}

void report_task_failure(std::string_view message) noexcept {
  try {
    const std::string line = "task failed: " + std::string(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::shared_ptr<const FailureHook> hook;
    {
      std::lock_guard lock(FAILURE_HOOK_MUTEX);
      hook = FAILURE_HOOK;
    }
    if (hook) {
      (*hook)(message);
    }
  } catch (...) {
    // A failing report must not take the worker down with it.
  }
}

}  // namespace vellumark::runtime
