// A thread of its own, with a stack of a given size, for work that needs a deep stack once.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "platform/base/result.hpp"

namespace vellumark {

inline constexpr std::size_t CONTEXT_STACK_BYTES = 8 * 1024 * 1024;

// Runs BODY on a new thread with STACK_BYTES of stack and waits for it to end. An error when the
// thread cannot be started; BODY must not throw.
Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body);

// Runs PRODUCE on such a thread and hands back what it made.
template <typename T>
Result<Result<T>> produce_on_thread_with_stack(std::size_t stack_bytes, const std::function<Result<T>()>& produce) {
  std::optional<Result<T>> made;
  Status started = run_on_thread_with_stack(stack_bytes, [&] { made.emplace(produce()); });
  if (!started) {
    return started.error();
  }
  return std::move(*made);
}

}  // namespace vellumark
