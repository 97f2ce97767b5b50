// The application's data folders and the user's downloads and temporary folders on this desktop.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/base/result.hpp"

namespace vellumark::shell {

// Every data folder of the application is worked out here, by one rule: an XDG variable counts
// only when it holds an absolute path (the base directory rules call a relative one invalid),
// and it is read afresh on every call.

// $HOME when it is absolute, else the user database's home folder.
Result<std::filesystem::path> home_dir();

// $XDG_DATA_HOME/<identifier> (default ~/.local/share): settings, projects, sessions.
Result<std::filesystem::path> roaming_app_data_dir(std::string_view identifier);

// $XDG_STATE_HOME/<identifier> (default ~/.local/state): the logs.
Result<std::filesystem::path> local_app_data_dir(std::string_view identifier);

// The download folder to use: `configured` (the user's special-folder setting, when there is one)
// unless it is the home folder, the root or a folder holding `app_data`, which would put the
// user's whole home or the application's own files within a page's reach. xdg-user-dirs sets the
// folder to home to turn it off. Otherwise `home`/Downloads, created when missing.
Result<std::filesystem::path> usable_download_dir(const std::optional<std::filesystem::path>& configured,
                                                  const std::filesystem::path& home,
                                                  const std::filesystem::path& app_data);

// usable_download_dir over the XDG download folder and this user's home.
Result<std::filesystem::path> download_dir(const std::filesystem::path& app_data);

// The temporary folder; honours TMPDIR.
std::filesystem::path temp_dir();

}  // namespace vellumark::shell
