// The compression worker pool.
#include "src/zip_utils/worker_pool.hpp"

#include <algorithm>
#include <sched.h>

#include "platform/base/thread.hpp"

namespace vellumark {

// Starts threads that take jobs from one shared queue in submission order. The mutex guards the
// queue and the stop flag, and the condition variable wakes sleeping threads.
WorkerPool::WorkerPool(unsigned threads) {
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.push_back(start_thread([this] { run(); }));
}

WorkerPool::~WorkerPool() noexcept {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Jobs not yet started are dropped; one already running finishes before join returns.
    jobs_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void WorkerPool::run() noexcept {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Tested before the queue, so stopping wins over waiting jobs.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs unlocked, so other threads can take jobs meanwhile. An exception escaping here ends the
    // process, as run is noexcept.
    job();
  }
}

unsigned compression_threads(unsigned cap) {
  unsigned count = std::thread::hardware_concurrency();
  // hardware_concurrency counts every processor online, also under an affinity mask
  // (taskset, cgroup cpusets); more threads than usable processors only add switching.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
    const unsigned usable = static_cast<unsigned>(CPU_COUNT(&allowed));
    if (usable > 0 && (count == 0 || usable < count)) count = usable;
  }
  // Eight processors, two usable and a cap of 4 give 2; a single or unknown count gives 0.
  if (count <= 1) return 0;
  return std::min(count, cap);
}

}  // namespace vellumark
