// The one restart after the toolkit ended a launch.
#include "src/startup/launch_restart.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/glib_log_bridge.hpp"
#include "platform/log/log_sink.hpp"
#include "platform/shell/services/process_service.hpp"

namespace vellumark {
namespace {

// Set in the environment of the process a restart starts, and taken out of it again at once, so
// that neither the web processes nor a later restart inherit it.
constexpr const char* RESTARTED_MARK = "VELLUMARK_RESTARTED_AFTER_TOOLKIT_END";

// Written on the main thread before the toolkit starts; read on the fatal path, which may run on
// any thread.
std::vector<std::string>& restart_arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}
std::atomic<bool> restarted_launch_pending{false};

void restart_after_toolkit_end(std::string_view domain, std::string_view message) {
  if (restarted_launch_pending.load()) {
    log_error("startup", "the toolkit ended the launch again ({}: {}); it is not started once more", domain, message);
    return;
  }
  log_error("startup", "the toolkit ended the process ({}: {}); the application is started once more", domain,
            message);
  ::setenv(RESTARTED_MARK, "1", 1);
  std::fflush(nullptr);
  const std::string reason = shell::restart_process("/proc/self/exe", restart_arguments());
  log_error("startup", "the restart failed: {}", reason);
}

}  // namespace

void restart_once_when_the_toolkit_ends_the_launch(int argc, char** argv) {
  restart_arguments().assign(argv, argv + argc);
  if (std::getenv(RESTARTED_MARK) != nullptr) {
    restarted_launch_pending.store(true);
    ::unsetenv(RESTARTED_MARK);
  }
  on_fatal_toolkit_record(restart_after_toolkit_end);
}

void launch_went_through() { restarted_launch_pending.store(false); }

}  // namespace vellumark
