// The built-in permission set and its checks.
#include "platform/shell/access_policy.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace vellumark::shell {
namespace {

struct ServiceCommands {
  std::string_view service;
  std::vector<std::string_view> commands;
};

const std::vector<ServiceCommands>& allowed_command_table() {
  static const std::vector<ServiceCommands> table{
      {"app", {"bundle_type", "identifier", "name", "version", "shell_version"}},
      {"clipboard-manager", {"read_image", "read_text", "write_image", "write_text"}},
      {"dialog", {"ask", "confirm", "message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"fs",
       {"copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read", "read_dir",
        "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "remove", "rename",
        "scope-app-index", "scope-app-recursive", "seek", "size", "stat", "truncate", "unwatch", "watch", "write",
        "write_file", "write_text_file"}},
      {"log", {"log"}},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
        "text"}},
      {"os", {"arch", "exe_extension", "family", "locale", "os_type", "platform", "version"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"process", {"exit", "restart"}},
      {"resources", {"close"}},
      {"sentry", {"breadcrumb", "envelope"}},
      {"shell", {"open"}},
      {"store",
       {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset", "save",
        "set", "values"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"available_monitors", "close", "current_monitor", "cursor_position", "get_all_windows", "hide",
        "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
        "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
        "is_minimized", "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point", "outer_position",
        "outer_size", "primary_monitor", "scale_factor", "set_decorations", "set_focus", "set_fullscreen", "set_size",
        "show", "start_dragging", "theme", "title", "toggle_maximize", "unmaximize", "unminimize"}},
  };
  return table;
}

AccessPolicy build_main_capability_policy() {
  AccessPolicy policy;
  policy.capability = "main-capability";
  policy.window_labels = {"main"};
  for (const ServiceCommands& service : allowed_command_table()) {
    for (std::string_view command : service.commands) {
      policy.allowed_commands.insert(fmt::format("plugin:{}|{}", service.service, command));
    }
  }
  policy.fs_global_scope = {"$APPDATA",      "$APPDATA/*",      "$APPDATA/**", "$APPLOCALDATA",
                            "$APPLOCALDATA/*", "$APPLOCALDATA/**", "$DOWNLOAD",   "$DOWNLOAD/**"};
  // "file:///**" is left out of the write scope on purpose: it would open writing to the whole
  // disk, while writes are meant to stay inside the application's and the download folders.
  policy.fs_write_command_scope = {"$APPDATA/**/**", "$DOWNLOAD/**/**", "$APPDATA/Projects/**", "$APPDATA/logs/**"};
  policy.asset_scope = {"$APPDATA/**/**", "$APPDATA/Projects/**"};
  return policy;
}

constexpr std::array WRITE_SCOPED_COMMANDS{std::string_view("open"), std::string_view("write"),
                                           std::string_view("write_file")};

Result<std::vector<PathGlob>> expand_all(const std::vector<std::string>& patterns, const ScopeFolders& folders) {
  std::vector<PathGlob> globs;
  for (const std::string& pattern : patterns) {
    auto glob = expand_scope_pattern(pattern, folders);
    if (!glob) {
      return glob.error();
    }
    globs.push_back(std::move(*glob));
  }
  return globs;
}

bool is_inside(std::string_view path, std::string_view folder) {
  if (folder == "/") {
    return true;
  }
  return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

}  // namespace

const AccessPolicy& main_capability_policy() {
  static const AccessPolicy policy = build_main_capability_policy();
  return policy;
}

std::string refusal_text(std::string_view command, std::string_view reason) {
  return fmt::format("{} not allowed: {}", command, reason);
}

Status check_service_call(const AccessPolicy& policy, std::string_view command, const CallOrigin& origin) {
  if (!origin.local_page) {
    return make_error(refusal_text(command, "the page is not one of the application's own"));
  }
  if (std::find(policy.window_labels.begin(), policy.window_labels.end(), origin.window_label) ==
      policy.window_labels.end()) {
    return make_error(refusal_text(command, fmt::format("window `{}` has no permissions", origin.window_label)));
  }
  if (!policy.allowed_commands.contains(command)) {
    return make_error(refusal_text(command, "the command is not in the permission set"));
  }
  return ok_status();
}

Result<PathGlob> expand_scope_pattern(std::string_view pattern, const ScopeFolders& folders) {
  struct Variable {
    std::string_view name;
    const std::string& folder;
  };
  const std::array variables{Variable{"$APPDATA", folders.app_data},
                             Variable{"$APPLOCALDATA", folders.app_local_data},
                             Variable{"$DOWNLOAD", folders.download}};
  for (const Variable& variable : variables) {
    if (pattern == variable.name || pattern.starts_with(std::string(variable.name) + "/")) {
      if (!variable.folder.starts_with('/')) {
        return make_error(fmt::format("the folder of {} is not known", variable.name));
      }
      PathGlob glob;
      for (std::string& part : split_path(variable.folder)) {
        glob.components.push_back(GlobComponent{std::move(part), true});
      }
      for (std::string& part : split_path(pattern.substr(variable.name.size()))) {
        glob.components.push_back(GlobComponent{std::move(part), false});
      }
      return glob;
    }
  }
  return parse_path_glob(pattern);
}

Result<FsScope> FsScope::create(const AccessPolicy& policy, const ScopeFolders& folders) {
  // The folders themselves are resolved like every checked path, so a folder reached through
  // a symbolic link still matches its own scope.
  ScopeFolders resolved = folders;
  for (std::string* folder : {&resolved.app_data, &resolved.app_local_data, &resolved.download}) {
    if (auto normal = normalize_path(*folder)) {
      *folder = *normal;
    }
  }
  auto global = expand_all(policy.fs_global_scope, resolved);
  if (!global) return global.error();
  auto write_commands = expand_all(policy.fs_write_command_scope, resolved);
  if (!write_commands) return write_commands.error();
  auto assets = expand_all(policy.asset_scope, resolved);
  if (!assets) return assets.error();
  FsScope scope;
  scope.global_ = std::move(*global);
  scope.write_commands_ = std::move(*write_commands);
  scope.assets_ = std::move(*assets);
  return scope;
}

FsScope::FsScope(FsScope&& other) noexcept
    : global_(std::move(other.global_)),
      write_commands_(std::move(other.write_commands_)),
      assets_(std::move(other.assets_)),
      read_files_(std::move(other.read_files_)),
      read_trees_(std::move(other.read_trees_)),
      write_files_(std::move(other.write_files_)) {}

bool FsScope::matches_any(const std::vector<PathGlob>& globs, std::string_view path) const {
  return std::any_of(globs.begin(), globs.end(), [&](const PathGlob& glob) { return glob_matches(glob, path); });
}

bool FsScope::granted(std::string_view path, FsAccess access) const {
  std::lock_guard lock(grants_mutex_);
  if (std::find(write_files_.begin(), write_files_.end(), path) != write_files_.end()) {
    return true;
  }
  if (access == FsAccess::write) {
    return false;
  }
  if (std::find(read_files_.begin(), read_files_.end(), path) != read_files_.end()) {
    return true;
  }
  return std::any_of(read_trees_.begin(), read_trees_.end(),
                     [&](const std::string& tree) { return is_inside(path, tree); });
}

Result<std::string> FsScope::check(std::string_view command, std::string_view path, FsAccess access) const {
  auto normal = normalize_path(path);
  if (!normal) {
    return make_error(refusal_text(fmt::format("plugin:fs|{}", command), normal.error().message));
  }
  if (matches_any(global_, *normal)) {
    return *normal;
  }
  const bool write_scoped =
      std::find(WRITE_SCOPED_COMMANDS.begin(), WRITE_SCOPED_COMMANDS.end(), command) != WRITE_SCOPED_COMMANDS.end();
  if (write_scoped && matches_any(write_commands_, *normal)) {
    return *normal;
  }
  if (granted(*normal, access)) {
    return *normal;
  }
  return make_error(refusal_text(fmt::format("plugin:fs|{}", command),
                                 fmt::format("path `{}` is outside the permitted folders", *normal)));
}

void FsScope::grant_read(std::string_view path, bool recursive) {
  auto normal = normalize_path(path);
  if (!normal) {
    return;
  }
  std::lock_guard lock(grants_mutex_);
  (recursive ? read_trees_ : read_files_).push_back(std::move(*normal));
}

void FsScope::grant_write(std::string_view path) {
  auto normal = normalize_path(path);
  if (!normal) {
    return;
  }
  std::lock_guard lock(grants_mutex_);
  write_files_.push_back(std::move(*normal));
}

bool FsScope::asset_allowed(std::string_view path) const {
  auto normal = normalize_path(path);
  return normal && matches_any(assets_, *normal);
}

}  // namespace vellumark::shell
