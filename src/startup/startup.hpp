// The main body: the start-up order of the process and its fatal ends.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/result.hpp"
#include "platform/runtime/runtime.hpp"
#include "src/startup/context_thread.hpp"
#include "src/startup/fatal.hpp"

namespace vellumark {

inline constexpr const char* RUNTIME_FAILED_TEXT = "Failed building the Runtime";
inline constexpr const char* CONTEXT_THREAD_FAILED_TEXT = "unable to create thread with 8MiB stack";
inline constexpr const char* CONTEXT_FAILED_TEXT = "failed to build the application context";
inline constexpr const char* RUN_FAILED_TEXT = "error while running the application";

// The runtime that drives the main body; fatal when its workers cannot be started.
std::unique_ptr<runtime::Runtime> build_main_runtime(std::size_t workers = runtime::default_worker_count());

// Runs PRODUCE on the context thread and hands back its value; fatal when the thread cannot be
// started or PRODUCE fails.
template <typename T>
T build_on_context_thread(const std::function<Result<T>()>& produce, std::size_t stack_bytes = CONTEXT_STACK_BYTES) {
  Result<Result<T>> made = produce_on_thread_with_stack(stack_bytes, produce);
  if (!made) {
    fatal_exit(std::string(CONTEXT_THREAD_FAILED_TEXT) + ": " + made.error().message);
  }
  if (!*made) {
    fatal_exit(std::string(CONTEXT_FAILED_TEXT) + ": " + made->error().message);
  }
  return std::move(*made).value();
}

// The process entry's body; answers the exit code of a run that ends normally.
int run_main(int argc, char** argv);

}  // namespace vellumark
