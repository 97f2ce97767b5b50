// Resolving the data folders from the XDG base directories and GLib's user folders.
#include "platform/shell/app_paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <glib.h>

namespace vellumark::shell {
namespace {

namespace fs = std::filesystem;

Result<fs::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return fs::path(home);
  }
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return fs::path(found->pw_dir);
  }
  return make_error("cannot find the home folder");
}

// By the XDG base directory rules a relative value is invalid and must be ignored. GLib's own
// getters are not used for these two: they keep the first value they see for the whole process.
Result<fs::path> xdg_base_dir(const char* variable, const char* default_below_home) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return fs::path(value);
  }
  auto home = home_dir();
  if (!home) {
    return home.error();
  }
  return *home / default_below_home;
}

Result<fs::path> app_dir_under(const char* variable, const char* default_below_home, std::string_view identifier) {
  if (identifier.empty()) {
    return make_error("the application identifier is empty");
  }
  auto base = xdg_base_dir(variable, default_below_home);
  if (!base) {
    return base.error();
  }
  return *base / identifier;
}

}  // namespace

Result<fs::path> roaming_app_data_dir(std::string_view identifier) {
  return app_dir_under("XDG_DATA_HOME", ".local/share", identifier);
}

Result<fs::path> local_app_data_dir(std::string_view identifier) {
  return app_dir_under("XDG_STATE_HOME", ".local/state", identifier);
}

Result<fs::path> download_dir() {
  if (const gchar* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); downloads != nullptr) {
    return fs::path(downloads);
  }
  // No user-dirs configuration (common on servers and fresh accounts): the xdg-user-dirs default.
  auto home = home_dir();
  if (!home) {
    return home.error();
  }
  return *home / "Downloads";
}

fs::path temp_dir() { return fs::path(g_get_tmp_dir()); }

}  // namespace vellumark::shell
