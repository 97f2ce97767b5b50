// Page log records handed to the process's log sink.
#include "platform/shell/services/log_service.hpp"

#include <fmt/format.h>

#include "platform/log/log_sink.hpp"

namespace vellumark::shell {

// Turns one page call into one record for the native log. The command, the shape of the arguments,
// and then the level and message are checked before anything is written, so a refused call answers
// an error and leaves no record, while an accepted one answers null.
CommandAnswer call_log_service(std::string_view command, const Json& args) {
  if (command != "log") {
    return CommandAnswer::of_error(fmt::format("plugin:log|{} is not supported", command));
  }
  if (!args.is_object()) {
    return CommandAnswer::of_error("invalid args for command `log`: expected an object");
  }
  auto level = args.find("level");
  auto message = args.find("message");
  // The end() tests come first because a missing key has no value to look at. A level of 2.0 is
  // refused, as it is not an integer.
  if (level == args.end() || !level->is_number_integer() || message == args.end() || !message->is_string()) {
    return CommandAnswer::of_error("invalid args for command `log`: `level` (1 to 5) and `message` are required");
  }
  LogLevel record_level;
  switch (level->get<int>()) {
    case 1: record_level = LogLevel::trace; break;
    case 2: record_level = LogLevel::debug; break;
    case 3: record_level = LogLevel::info; break;
    case 4: record_level = LogLevel::warn; break;
    case 5: record_level = LogLevel::error; break;
    default: return CommandAnswer::of_error("invalid args for command `log`: `level` must be 1 to 5");
  }
  // Optional: a missing `location`, or one that is not a string, is no error and gives the target
  // "webview".
  auto location = args.find("location");
  const std::string target =
      location != args.end() && location->is_string() ? location->get<std::string>() : std::string("webview");
  log_record(record_level, target, message->get_ref<const std::string&>());
  return CommandAnswer::of_value(nullptr);
}

}  // namespace vellumark::shell
