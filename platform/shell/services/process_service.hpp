// Process control for pages: exit with a code, or restart the application.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/shell/command_call.hpp"

namespace vellumark::shell {

struct ProcessControl {
  std::function<void(int code)> exit;
  std::function<void()> restart;
};

// Replaces the running process with a new start of the same executable and arguments.
// Returns only when that fails, with the reason.
std::string restart_current_process(const std::vector<std::string>& arguments);

// "exit" takes an optional whole-number `code` (0 when absent); "restart" takes nothing.
CommandAnswer call_process_service(const ProcessControl& control, std::string_view command, const Json& args);

// The self-update service is present, but update checks and installs are not offered yet.
CommandAnswer call_updater_service(std::string_view command, const Json& args);

}  // namespace vellumark::shell
