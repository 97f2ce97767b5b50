// The application's identity for pages: name, version, identifier, bundle and shell version.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/shell/command_call.hpp"

namespace vellumark::shell {

struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
  std::optional<std::string> bundle_type;  // the installer kind; none for a plain executable
};

// name, version, identifier, bundle_type (a text or null) and shell_version.
CommandAnswer call_app_service(const AppInfo& info, std::string_view command);

// The script that publishes `config` (an object) as the read-only global `__SHELL_CONFIG__`:
// settings the pages read at run time rather than from their build.
std::string app_page_script(const Json& config);

}  // namespace vellumark::shell
