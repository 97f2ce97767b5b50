// Fatal errors of the process: the message on standard error and exit code 101.
#pragma once

#include <functional>
#include <string_view>

namespace vellumark {

inline constexpr int FATAL_EXIT_CODE = 101;

// Runs the fatal hook (once the error-reporting client is up it captures a fatal event there and
// flushes it), writes MESSAGE and a line feed to standard error and ends the process with 101.
// Destructors of static objects do not run: workers may still hold them.
[[noreturn]] void fatal_exit(std::string_view message) noexcept;

// Returns the hook it replaced. Safe from any thread.
using FatalHook = std::function<void(std::string_view message)>;
FatalHook set_fatal_hook(FatalHook hook);

}  // namespace vellumark
