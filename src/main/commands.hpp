// The application's nine commands: their names, where each runs, and how its call is answered.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"

namespace vellumark {

enum class CommandMode { main_thread, task };

// Reads the arguments from the call's JSON object and runs the command. The value is the
// JSON answer; an error is the text the call is rejected with (argument errors included).
using CommandRun = Result<Json> (*)(const Json& args);

struct CommandSpec {
  std::string_view name;
  CommandMode mode;
  CommandRun run;
};

std::span<const CommandSpec> application_commands();

// Names are compared byte for byte; nullptr for a name that is not one of the nine.
const CommandSpec* find_command(std::string_view name);

std::string command_not_found_text(std::string_view name);

}  // namespace vellumark
