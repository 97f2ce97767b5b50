// Path queries for pages: the application's folders and lexical path operations.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/shell/command_call.hpp"

namespace vellumark::shell {

struct KnownFolders {
  std::string app_data;        // roaming application data folder of the identifier
  std::string app_local_data;  // local application data folder of the identifier
  std::string download;
  std::string temp;
  std::string home;
};

// "resolve_directory" takes `directory`: "AppData", "AppLocalData", "Download", "Temp" or
// "Home", and an optional relative `path` joined to it.
CommandAnswer call_path_service(const KnownFolders& folders, std::string_view command, const Json& args);

}  // namespace vellumark::shell
