// The application's data folders and the user's downloads and temporary folders on this desktop.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/base/result.hpp"

namespace vellumark::shell {

// $XDG_DATA_HOME/<identifier> (default ~/.local/share): settings, projects, sessions.
Result<std::filesystem::path> roaming_app_data_dir(std::string_view identifier);

// $XDG_STATE_HOME/<identifier> (default ~/.local/state): the logs.
Result<std::filesystem::path> local_app_data_dir(std::string_view identifier);

// The XDG download folder of the user's special folders, else ~/Downloads.
Result<std::filesystem::path> download_dir();

// The temporary folder; honours TMPDIR.
std::filesystem::path temp_dir();

}  // namespace vellumark::shell
