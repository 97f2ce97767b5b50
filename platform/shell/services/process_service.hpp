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

// Replaces the running process with a new start of `executable` with the same arguments. The
// caller names the file the application was installed as (resolved at start), not the running
// image, so that a restart after an update starts the new version. Returns only when that
// fails, with the reason.
std::string restart_process(const std::string& executable, const std::vector<std::string>& arguments);

// "exit" takes an optional whole-number `code` (0 when absent); "restart" takes nothing.
CommandAnswer call_process_service(const ProcessControl& control, std::string_view command, const Json& args);

}  // namespace vellumark::shell
