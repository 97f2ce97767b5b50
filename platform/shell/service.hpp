// A service the pages reach through the command channel, and the guard in front of services.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/shell/command_call.hpp"

namespace vellumark::shell {

// The shell's own version, which pages may ask for beside the application's.
inline constexpr std::string_view SHELL_VERSION = "1.0.0";

// Reached as "plugin:NAME|COMMAND". `call` runs on the main thread and must answer
// `call.responder` exactly once, now or later from any thread.
struct Service {
  std::string name;
  std::string page_script;  // run at document start in the top frame of our own pages; may be empty
  std::function<void(std::string_view command, CommandCall& call)> call;
};

// Decides whether a service call may reach its service; an error is the refusal the page gets.
using ServiceGuard = std::function<Status(const CommandCall& call)>;

}  // namespace vellumark::shell
