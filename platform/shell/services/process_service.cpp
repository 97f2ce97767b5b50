// Process exit and restart.
#include "platform/shell/services/process_service.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace vellumark::shell {

// Carries out exit and restart requests from pages. The command handler only checks arguments and
// calls the callbacks it was given, while the restart function swaps the process image through
// execv, which returns only on failure, so reaching its last line means errno holds the reason.
std::string restart_process(const std::string& executable, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  // execv finds the end of the list by this null. The other pointers borrow from `arguments`,
  // which must outlive the call.
  argv.push_back(nullptr);
  ::execv(executable.c_str(), argv.data());
  return std::strerror(errno);
}

CommandAnswer call_process_service(const ProcessControl& control, std::string_view command, const Json& args) {
  if (command == "exit") {
    int code = 0;
    if (args.is_object()) {
      auto given = args.find("code");
      // An explicit null counts as absent and leaves the code at 0.
      if (given != args.end() && !given->is_null()) {
        if (!given->is_number_integer()) {
          return CommandAnswer::of_error("invalid args `code` for command `exit`: expected a whole number");
        }
        code = given->get<int>();
      }
    }
    control.exit(code);
    return CommandAnswer::of_value(nullptr);
  }
  if (command == "restart") {
    control.restart();
    return CommandAnswer::of_value(nullptr);
  }
  return CommandAnswer::of_error(fmt::format("plugin:process|{} is not supported", command));
}

}  // namespace vellumark::shell
