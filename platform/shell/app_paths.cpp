// Resolving the data folders from the XDG base directories and GLib's user folders.
#include "platform/shell/app_paths.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glib.h>

#include "platform/base/fd.hpp"

namespace vellumark::shell {
namespace {

namespace fs = std::filesystem;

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

Result<fs::path> roaming_app_data_dir(std::string_view identifier) {
  return app_dir_under("XDG_DATA_HOME", ".local/share", identifier);
}

Result<fs::path> local_app_data_dir(std::string_view identifier) {
  return app_dir_under("XDG_STATE_HOME", ".local/state", identifier);
}

Result<fs::path> usable_download_dir(const std::optional<fs::path>& configured, const fs::path& home,
                                     const fs::path& app_data) {
  // Compared where they really are, so that neither a link nor a spelling ("~/.", "/home/u/")
  // slips past.
  auto real = [](const fs::path& path) {
    std::error_code ignored;
    fs::path resolved = fs::weakly_canonical(path, ignored);
    return (resolved.empty() ? path : resolved).lexically_normal();
  };
  auto holds = [](const fs::path& folder, const fs::path& inner) {
    return std::mismatch(folder.begin(), folder.end(), inner.begin(), inner.end()).first == folder.end();
  };
  if (configured && configured->is_absolute()) {
    const fs::path candidate = real(*configured);
    const bool too_wide = candidate == candidate.root_path() || candidate == real(home) ||
                          holds(candidate, real(app_data));
    if (!too_wide) {
      return *configured;
    }
  }
  // No user-dirs setting (common on servers and fresh accounts), or an unusable one: the
  // xdg-user-dirs default.
  fs::path fallback = home / "Downloads";
  if (::mkdir(fallback.c_str(), 0755) != 0 && errno != EEXIST) {
    return make_error(fmt::format("cannot create the download folder {}: {}", fallback.string(),
                                  system_error_text(errno)));
  }
  return fallback;
}

Result<fs::path> download_dir(const fs::path& app_data) {
  auto home = home_dir();
  if (!home) {
    return home.error();
  }
  std::optional<fs::path> configured;
  if (const gchar* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); downloads != nullptr) {
    configured = fs::path(downloads);
  }
  return usable_download_dir(configured, *home, app_data);
}

fs::path temp_dir() { return fs::path(g_get_tmp_dir()); }

}  // namespace vellumark::shell
