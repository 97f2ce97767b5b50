// The error texts a page sees for a call the channel or a command cannot take, written once for
// the channel, the services and the application's command dispatcher.
#pragma once

#include <string>
#include <string_view>

namespace vellumark::shell {

// "Command NAME not found": the name matches no application command.
inline std::string command_not_found_text(std::string_view name) {
  std::string text = "Command ";
  text.append(name).append(" not found");
  return text;
}

// "invalid args `KEY` for command `COMMAND`: REASON".
inline std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

// The reason for a required key that the argument object lacks.
inline std::string missing_key_reason(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text.append(command).append(" missing required key ").append(key);
  return text;
}

}  // namespace vellumark::shell
