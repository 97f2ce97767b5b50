// Answers from the built-in configuration.
#include "platform/shell/services/app_service.hpp"

#include <fmt/format.h>

#include "platform/shell/service.hpp"

namespace vellumark::shell {

// Answers questions about the application from an AppInfo the caller holds, and builds the script
// that publishes the settings; it keeps no state of its own.
CommandAnswer call_app_service(const AppInfo& info, std::string_view command) {
  if (command == "name") return CommandAnswer::of_value(info.name);
  if (command == "version") return CommandAnswer::of_value(info.version);
  if (command == "identifier") return CommandAnswer::of_value(info.identifier);
  if (command == "shell_version") return CommandAnswer::of_value(std::string(SHELL_VERSION));
  if (command == "bundle_type") {
    // A missing bundle type is answered as null, not as an error.
    return CommandAnswer::of_value(info.bundle_type ? Json(*info.bundle_type) : Json(nullptr));
  }
  return CommandAnswer::of_error(fmt::format("plugin:app|{} is not supported", command));
}

std::string app_page_script(const Json& config) {
  // Doubled braces are fmt's escape for literal ones; the single {} takes the JSON, which is
  // inserted as a JavaScript expression.
  return fmt::format(
      "Object.defineProperty(window, \"__SHELL_CONFIG__\", {{ value: Object.freeze({}), writable: false, "
      "configurable: false }});\n",
      config.dump());
}

}  // namespace vellumark::shell
