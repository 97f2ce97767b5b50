// The application's nine commands: their names, where each runs, and how its call is answered.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"
#include "platform/shell/access_policy.hpp"
#include "platform/shell/call_errors.hpp"

namespace vellumark {

enum class CommandMode { main_thread, task };

class AppHandle;

// Whether a page may have a command use PATH: the permission set's scopes and the paths picked
// in the file dialogs. Ok, or the refusal the call is rejected with.
using CommandPathCheck =
    std::function<Status(std::string_view command, std::string_view path, shell::FsAccess access)>;

// What a command may reach besides its arguments. `app` is null where no application runs
// (tools/invoke, tests); `page_paths` is set for a call from a page and must outlive the call.
struct CommandEnv {
  AppHandle* app = nullptr;
  const CommandPathCheck* page_paths = nullptr;
};

// Reads the arguments from the call's JSON object and runs the command. The value is the
// JSON answer; an error is the text the call is rejected with (argument errors included).
using CommandRun = Result<Json> (*)(const Json& args);

// The form of a command that answers later (it waits for a lock, say) or needs the application.
// DONE is called once; a DONE dropped uncalled rejects the call.
using CommandDone = std::function<void(Result<Json>)>;
using CommandStart = void (*)(const CommandEnv& env, const Json& args, CommandDone done);

struct CommandSpec {
  constexpr CommandSpec(std::string_view name, CommandMode mode, CommandRun run)
      : name(name), mode(mode), run(run) {}
  constexpr CommandSpec(std::string_view name, CommandMode mode, CommandStart start)
      : name(name), mode(mode), start(start) {}

  std::string_view name;
  CommandMode mode;
  CommandRun run = nullptr;      // exactly one of `run` and `start` is set
  CommandStart start = nullptr;
};

std::span<const CommandSpec> application_commands();

// A path a command would read or write, taken from its argument object.
struct PathArgument {
  std::string key;
  std::string path;
  shell::FsAccess access;
};

// The paths among COMMAND's arguments, in table order: sources to read, targets and the output
// archive to write (and an archive the command deletes). None when one of them is missing or not
// a text: the command then answers with its argument error and touches nothing.
std::vector<PathArgument> command_path_arguments(std::string_view command, const Json& args);

// Names are compared byte for byte; nullptr for a name that is not one of the nine.
const CommandSpec* find_command(std::string_view name);

using shell::command_not_found_text;

}  // namespace vellumark
