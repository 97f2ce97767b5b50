// A small fixed pool of threads for the compression of one packing run.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vellumark {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  // Jobs not yet started are dropped; running ones are waited for.
  ~WorkerPool() noexcept;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The job must not throw.
  void submit(std::function<void()> job);

 private:
  void run() noexcept;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Threads worth starting for compression: the processors this process may run on, at most
// `cap`; 0 when there is only one, so the caller compresses on its own thread.
unsigned compression_threads(unsigned cap = 16);

}  // namespace vellumark
