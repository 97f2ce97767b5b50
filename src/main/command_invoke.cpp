// Blocking command invocation for tools and tests.
#include "src/main/command_invoke.hpp"

#include <exception>

#include "src/main/commands.hpp"

namespace vellumark {

// Runs the command on the calling thread. An unknown name and a thrown std::exception both come
// back as errors; an exception of another type passes through.
Result<Json> invoke_command_blocking(std::string_view name, const Json& args) {
  const CommandSpec* spec = find_command(name);
  if (spec == nullptr) {
    return make_error(command_not_found_text(name));
  }
  try {
    return spec->run(args);
  } catch (const std::exception& failure) {
    return make_error(std::string(name) + " failed: " + failure.what());
  }
}

}  // namespace vellumark
