// Reading a permission set, and checking service calls and paths against it.
#include "platform/shell/access_policy.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace vellumark::shell {
namespace {

// Turns a JSON permission set into an AccessPolicy and decides from it whether a page's call may
// run and which paths it may use. parse_access_policy keeps the path patterns as text;
// FsScope::create later expands them against the real folders into globs. check_service_call
// judges a command by its full name, while FsScope judges paths, which must be in normal form
// before they are compared. Paths granted at run time sit in lists beside the globs, under
// `grants_mutex_`, and can only widen what the globs allow.
Result<std::vector<PathGlob>> expand_all(const std::vector<std::string>& patterns, const ScopeFolders& folders) {
  std::vector<PathGlob> globs;
  for (const std::string& pattern : patterns) {
    auto glob = expand_scope_pattern(pattern, folders);
    if (!glob) {
      // One bad pattern fails the whole list, and with it FsScope::create, so no scope is built
      // with a pattern missing.
      return glob.error();
    }
    globs.push_back(std::move(*glob));
  }
  return globs;
}

// Compares whole components: "/data/x" is inside "/data", but "/database" is not, because the
// character after the prefix is "b" and not "/". A folder counts as inside itself. The root needs
// its own case, since in "/x" no second slash follows the "/".
bool is_inside(std::string_view path, std::string_view folder) {
  if (folder == "/") {
    return true;
  }
  return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

// A missing key and a value of the wrong type give the same error; an empty list is accepted.
Result<std::vector<std::string>> text_list(const Json& parent, std::string_view key) {
  auto found = parent.find(std::string(key));
  if (found == parent.end() || !found->is_array()) {
    return make_error(fmt::format("`{}` must be a list of texts", key));
  }
  std::vector<std::string> texts;
  for (const Json& item : *found) {
    if (!item.is_string()) return make_error(fmt::format("`{}` must be a list of texts", key));
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

}  // namespace

Result<AccessPolicy> parse_access_policy(std::string_view text) {
  // With exceptions switched off, malformed text yields a discarded value, which the next test
  // turns into an error.
  const Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    return make_error("the permission set is not a JSON object");
  }
  AccessPolicy policy;
  auto capability = document.find("capability");
  if (capability == document.end() || !capability->is_string()) {
    return make_error("`capability` must be a text");
  }
  policy.capability = capability->get<std::string>();
  auto windows = text_list(document, "windows");
  if (!windows) return windows.error();
  policy.window_labels = std::move(*windows);
  auto commands = document.find("commands");
  if (commands == document.end() || !commands->is_object()) {
    return make_error("`commands` must map services to their commands");
  }
  for (const auto& service : commands->items()) {
    auto listed = text_list(*commands, service.key());
    if (!listed) return listed.error();
    for (const std::string& command : *listed) {
      // Stored under the full name that check_service_call looks up: service "fs" with command
      // "read_file" becomes "plugin:fs|read_file".
      policy.allowed_commands.insert(fmt::format("plugin:{}|{}", service.key(), command));
    }
  }
  auto fs = document.find("fs");
  if (fs == document.end() || !fs->is_object()) {
    return make_error("`fs` must hold the file-system scopes");
  }
  auto global = text_list(*fs, "global_scope");
  if (!global) return global.error();
  auto write_commands = text_list(*fs, "write_commands");
  if (!write_commands) return write_commands.error();
  auto write_scope = text_list(*fs, "write_command_scope");
  if (!write_scope) return write_scope.error();
  // A set without it allows no tree move.
  if (fs->contains("move_scope")) {
    // Only absence is tolerated: a "move_scope" that is present but not a list of texts fails the
    // whole set.
    auto move_scope = text_list(*fs, "move_scope");
    if (!move_scope) return move_scope.error();
    policy.fs_move_scope = std::move(*move_scope);
  }
  auto assets = text_list(document, "asset_scope");
  if (!assets) return assets.error();
  policy.fs_global_scope = std::move(*global);
  policy.fs_write_scoped_commands = std::move(*write_commands);
  policy.fs_write_command_scope = std::move(*write_scope);
  policy.asset_scope = std::move(*assets);
  return policy;
}

std::string refusal_text(std::string_view command, std::string_view reason) {
  return fmt::format("{} not allowed: {}", command, reason);
}

// The tests run from page to window to command, and the refusal names the first that fails.
// `command` must be the full name, as parse_access_policy stored it.
Status check_service_call(const AccessPolicy& policy, std::string_view command, const CallOrigin& origin) {
  // `local_page` starts out false, so an origin nobody filled in is refused.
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
    // The name must end the pattern or be followed by "/", so "$APPDATA2/x" is not taken for
    // "$APPDATA" and goes to parse_path_glob as it stands.
    if (pattern == variable.name || pattern.starts_with(std::string(variable.name) + "/")) {
      // An empty or relative folder is an error here, since its components would otherwise be
      // matched as if they began at the root.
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
    // A folder that cannot be normalised keeps its given text; if that is not absolute, creation
    // fails only when some pattern uses its variable.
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
  auto move_folders = expand_all(policy.fs_move_scope, resolved);
  if (!move_folders) return move_folders.error();
  FsScope scope;
  scope.global_ = std::move(*global);
  scope.write_commands_ = std::move(*write_commands);
  scope.write_scoped_commands_ = policy.fs_write_scoped_commands;
  scope.assets_ = std::move(*assets);
  scope.move_folders_ = std::move(*move_folders);
  return scope;
}

// Written out because a mutex cannot be moved: the new scope gets its own. The source's mutex is
// not taken, so a scope must be moved before other threads use it.
FsScope::FsScope(FsScope&& other) noexcept
    : global_(std::move(other.global_)),
      write_commands_(std::move(other.write_commands_)),
      write_scoped_commands_(std::move(other.write_scoped_commands_)),
      assets_(std::move(other.assets_)),
      move_folders_(std::move(other.move_folders_)),
      read_files_(std::move(other.read_files_)),
      read_trees_(std::move(other.read_trees_)),
      write_files_(std::move(other.write_files_)) {}

bool FsScope::matches_any(const std::vector<PathGlob>& globs, std::string_view path) const {
  return std::any_of(globs.begin(), globs.end(), [&](const PathGlob& glob) { return glob_matches(glob, path); });
}

// `path` must be normal, because grants are stored normalised and files are compared as exact
// text.
bool FsScope::granted(std::string_view path, FsAccess access) const {
  std::lock_guard lock(grants_mutex_);
  // A write grant answers both kinds of access, so it is tried first; read grants count only once
  // write access is ruled out.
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
  // The caller gets back the very text that was checked, so links and dot segments are not
  // resolved a second time from the raw path.
  if (auto allowed = check_normal(command, *normal, access); !allowed) {
    return allowed.error();
  }
  return *normal;
}

Status FsScope::check_normal(std::string_view command, std::string_view normal_path, FsAccess access) const {
  // The global scope does not look at `access`: a match permits writing as well as reading.
  if (matches_any(global_, normal_path)) {
    return ok_status();
  }
  // The extra scope depends on the command's name, not on `access`, so a listed command gets it
  // even when it asks to read.
  const bool write_scoped = std::find(write_scoped_commands_.begin(), write_scoped_commands_.end(), command) !=
                            write_scoped_commands_.end();
  if (write_scoped && matches_any(write_commands_, normal_path)) {
    return ok_status();
  }
  if (granted(normal_path, access)) {
    return ok_status();
  }
  return make_error(refusal_text(fmt::format("plugin:fs|{}", command),
                                 fmt::format("path `{}` is outside the permitted folders", normal_path)));
}

Status FsScope::check_command_path(std::string_view command, std::string_view path, FsAccess access) const {
  auto normal = normalize_path(path);
  if (!normal) {
    return make_error(refusal_text(command, normal.error().message));
  }
  // The write-command scope is left out, as its list names fs commands; the refusal likewise
  // carries `command` without the "plugin:fs|" prefix.
  if (matches_any(global_, *normal) || granted(*normal, access)) {
    return ok_status();
  }
  return make_error(refusal_text(command, fmt::format("path `{}` is outside the permitted folders", *normal)));
}

// Rebuilds the ancestors of `from` from the root downwards and takes the first that matches the
// move scope, so the outermost matching folder sets the bounds for `to`.
Status FsScope::check_move(std::string_view command, std::string_view from, std::string_view to) const {
  const auto refused = [command](std::string reason) {
    return make_error(refusal_text(fmt::format("plugin:fs|{}", command), reason));
  };
  std::string folder;
  std::string prefix;
  for (const std::string& part : split_path(from)) {
    // Stops before the prefix becomes `from` itself: for "/a/b/c", of length 6, "/a" and "/a/b"
    // are tried, then 4 + 1 + 1 reaches 6.
    if (prefix.size() + 1 + part.size() >= from.size()) break;
    prefix += '/';
    prefix += part;
    if (matches_any(move_folders_, prefix)) {
      folder = prefix;
      break;
    }
  }
  if (folder.empty()) return refused(fmt::format("path `{}` is not inside a folder a move may work in", from));
  if (to == folder || !is_inside(to, folder)) {
    return refused(fmt::format("path `{}` is not inside `{}`, where `{}` lies", to, folder, from));
  }
  // Equal paths are refused here too, since is_inside counts a path as inside itself.
  if (is_inside(from, to) || is_inside(to, from)) {
    return refused(fmt::format("paths `{}` and `{}` lie one inside the other", from, to));
  }
  return ok_status();
}

void FsScope::grant_read(std::string_view path, bool recursive) {
  // A path that cannot be normalised grants nothing, and the caller is not told.
  auto normal = normalize_path(path);
  if (!normal) {
    return;
  }
  // Taken only after normalising, so checks on other threads do not wait for that work.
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

// Dialog grants are not consulted: a picked file outside the asset scope stays closed to this
// check, as does a path that cannot be normalised.
bool FsScope::asset_allowed(std::string_view path) const {
  auto normal = normalize_path(path);
  return normal && matches_any(assets_, *normal);
}

}  // namespace vellumark::shell
