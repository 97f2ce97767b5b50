// Owns one reference to a GObject; every GObject the shell keeps sits in one of these.
#pragma once

#include <glib-object.h>

#include <utility>

namespace vellumark::shell {

template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() noexcept = default;
  // Takes over a reference the caller owns (a "transfer full" return value).
  explicit GObjectPtr(T* owned) noexcept : object_(owned) {}
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~GObjectPtr() { reset(); }

  static GObjectPtr ref(T* borrowed) noexcept {
    return GObjectPtr(borrowed != nullptr ? static_cast<T*>(g_object_ref(borrowed)) : nullptr);
  }

  T* get() const noexcept { return object_; }
  T* release() noexcept { return std::exchange(object_, nullptr); }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  void reset() noexcept {
    if (object_ != nullptr) {
      g_object_unref(std::exchange(object_, nullptr));
    }
  }

 private:
  T* object_ = nullptr;
};

}  // namespace vellumark::shell
