// Fatal errors of the process.
#include "src/startup/fatal.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace vellumark {
namespace {

// FATAL_HOOK: set by the start-up thread, read by whichever thread meets a fatal error.
std::mutex FATAL_HOOK_MUTEX;
std::shared_ptr<const FatalHook> FATAL_HOOK;

}  // namespace

FatalHook set_fatal_hook(FatalHook hook) {
  auto replacement = hook ? std::make_shared<const FatalHook>(std::move(hook)) : nullptr;
  std::lock_guard lock(FATAL_HOOK_MUTEX);
  auto previous = std::exchange(FATAL_HOOK, std::move(replacement));
  return previous ? *previous : FatalHook{};
}

void fatal_exit(std::string_view message) noexcept {
  std::shared_ptr<const FatalHook> hook;
  {
    std::lock_guard lock(FATAL_HOOK_MUTEX);
    hook = FATAL_HOOK;
  }
  if (hook) {
    try {
      (*hook)(message);
    } catch (...) {
      // The process ends anyway; the message below still has to reach standard error.
    }
  }
  std::fflush(stdout);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(FATAL_EXIT_CODE);
}

}  // namespace vellumark
