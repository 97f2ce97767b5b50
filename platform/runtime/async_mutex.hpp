// A mutex that is awaited with a callback: a waiter occupies no thread while the lock is held.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/runtime/runtime.hpp"

namespace vellumark::runtime {

class AsyncMutex;

// Ownership of an AsyncMutex; released when destroyed (also while a throwing holder unwinds).
class AsyncLock {
 public:
  AsyncLock(AsyncLock&& other) noexcept;
  AsyncLock& operator=(AsyncLock&& other) noexcept;
  AsyncLock(const AsyncLock&) = delete;
  AsyncLock& operator=(const AsyncLock&) = delete;
  ~AsyncLock() noexcept;

  void release() noexcept;
  bool owns() const noexcept { return mutex_ != nullptr; }

 private:
  friend class AsyncMutex;
  explicit AsyncLock(AsyncMutex* mutex) noexcept : mutex_(mutex) {}
  AsyncMutex* mutex_;
};

class AsyncMutex {
 public:
  using Executor = std::function<void(Task)>;

  // Waiters that get the lock handed over run on the executor; the default is the shell's runtime.
  AsyncMutex();
  explicit AsyncMutex(Executor executor);
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;
  // Must outlive every lock and waiter; waiters still queued are dropped unrun.
  ~AsyncMutex() = default;

  // Calls `then` with the lock: at once on the calling thread when the mutex is free, else later
  // on the executor, waiters served first come first served.
  void lock_async(std::function<void(AsyncLock)> then);

  // The lock when the mutex is free and nobody waits; nothing otherwise.
  std::optional<AsyncLock> try_lock();

 private:
  friend class AsyncLock;
  void unlock() noexcept;

  Executor executor_;
  std::mutex state_mutex_;
  bool locked_ = false;
  std::deque<std::function<void(AsyncLock)>> waiters_;
};

}  // namespace vellumark::runtime
