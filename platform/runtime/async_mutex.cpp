// The asynchronous mutex: FIFO hand-over of the lock to queued callbacks.
#include "platform/runtime/async_mutex.hpp"

#include <memory>
#include <utility>

namespace vellumark::runtime {

AsyncLock::AsyncLock(AsyncLock&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}

AsyncLock& AsyncLock::operator=(AsyncLock&& other) noexcept {
  if (this != &other) {
    release();
    mutex_ = std::exchange(other.mutex_, nullptr);
  }
  return *this;
}

AsyncLock::~AsyncLock() noexcept { release(); }

void AsyncLock::release() noexcept {
  if (AsyncMutex* mutex = std::exchange(mutex_, nullptr)) {
    mutex->unlock();
  }
}

AsyncMutex::AsyncMutex() : AsyncMutex([](Task task) { shell_runtime().spawn(std::move(task)); }) {}

AsyncMutex::AsyncMutex(Executor executor) : executor_(std::move(executor)) {}

void AsyncMutex::lock_async(std::function<void(AsyncLock)> then) {
  {
    std::lock_guard guard(state_mutex_);
    if (locked_) {
      waiters_.push_back(std::move(then));
      return;
    }
    locked_ = true;
  }
  then(AsyncLock(this));
}

std::optional<AsyncLock> AsyncMutex::try_lock() {
  std::lock_guard guard(state_mutex_);
  if (locked_) {
    return std::nullopt;
  }
  locked_ = true;
  return AsyncLock(this);
}

void AsyncMutex::unlock() noexcept {
  std::function<void(AsyncLock)> next;
  {
    std::lock_guard guard(state_mutex_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    // The mutex stays locked: ownership passes straight to the first waiter.
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  // The lock travels with the task, so a task that is dropped unrun still releases it.
  auto lock = std::shared_ptr<AsyncLock>(new AsyncLock(this));
  try {
    executor_([next = std::move(next), lock]() mutable { next(std::move(*lock)); });
  } catch (...) {
    // The executor could not take the task; `lock` goes out of scope and hands on again.
  }
}

}  // namespace vellumark::runtime
