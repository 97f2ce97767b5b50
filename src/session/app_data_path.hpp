// APP_DATA_PATH: the application data folder, written once by the set-up hook.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>

namespace vellumark {

// A value that goes from empty to filled once and never changes after; readers need no lock.
template <typename T>
class WriteOnceCell {
 public:
  // False, leaving the value as it was, when the cell is already filled.
  bool set(T value) {
    std::lock_guard guard(write_mutex_);
    if (filled_.load(std::memory_order_relaxed)) {
      return false;
    }
    value_.emplace(std::move(value));
    filled_.store(true, std::memory_order_release);
    return true;
  }

  // Null while empty.
  const T* get() const noexcept {
    return filled_.load(std::memory_order_acquire) ? &*value_ : nullptr;
  }

 private:
  std::mutex write_mutex_;
  std::atomic<bool> filled_{false};
  std::optional<T> value_;
};

// Written by the set-up hook on the main thread before the session task is spawned; read by the
// session task on a worker. Never destroyed, so a late reader at exit finds it intact.
WriteOnceCell<std::filesystem::path>& APP_DATA_PATH();

}  // namespace vellumark
