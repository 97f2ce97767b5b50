// The dispatcher of the application's nine commands on the command channel.
#pragma once

#include <span>

#include "platform/runtime/runtime.hpp"
#include "platform/shell/command_call.hpp"
#include "src/commands/commands.hpp"

namespace vellumark {

struct DispatchEnv {
  runtime::Runtime* runtime = nullptr;  // where task commands run; null means the shell's runtime
  AppHandle* app = nullptr;             // null where no application runs
  std::span<const CommandSpec> commands = application_commands();
  // For calls from a page: the paths a command is given must pass this first. Null (tools/invoke,
  // tests of the commands themselves) checks nothing.
  const CommandPathCheck* page_paths = nullptr;
};

// False for a name that is not one of the nine (the shell then answers "Command NAME not found").
// Otherwise the call is answered exactly once: main-thread commands before this returns, task
// commands from their task. A command that throws, or that drops its answer, rejects the call.
bool dispatch_command(shell::CommandCall& call, const DispatchEnv& env);

shell::CommandHandler make_command_dispatcher(DispatchEnv env);

}  // namespace vellumark
