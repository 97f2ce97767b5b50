// The permission set that guards every service call from a page: which commands, from which
// window and pages, and on which paths the file-system service and the asset protocol work.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"
#include "platform/shell/path_glob.hpp"

namespace vellumark::shell {

// The folders the scope variables stand for.
struct ScopeFolders {
  std::string app_data;        // "$APPDATA"
  std::string app_local_data;  // "$APPLOCALDATA"
  std::string download;        // "$DOWNLOAD"
};

struct AccessPolicy {
  std::string capability;
  std::vector<std::string> window_labels;
  std::set<std::string, std::less<>> allowed_commands;  // full names: "plugin:fs|read_file"
  std::vector<std::string> fs_global_scope;             // patterns with scope variables
  std::vector<std::string> fs_write_scoped_commands;    // fs commands that also get the write scope
  std::vector<std::string> fs_write_command_scope;      // the extra patterns for those commands
  std::vector<std::string> fs_move_scope;               // folders a tree move keeps both its paths in
  std::vector<std::string> asset_scope;
};

// Reads a permission set from its JSON form: "capability", "windows", "commands" (service name
// to command names), "fs" ("global_scope", "write_commands", "write_command_scope" and, when
// present, "move_scope") and "asset_scope". The application's own set is in config/.
Result<AccessPolicy> parse_access_policy(std::string_view json);

struct CallOrigin {
  std::string window_label;
  bool local_page = false;  // the page was served from the embedded assets
};

// The refusal text a page sees for a call the policy does not allow.
std::string refusal_text(std::string_view command, std::string_view reason);

// Ok when a service call may reach its service; otherwise the refusal.
Status check_service_call(const AccessPolicy& policy, std::string_view command, const CallOrigin& origin);

enum class FsAccess { read, write };

// Decides file-system paths against the policy's scopes, and holds the paths the user picked in
// a dialog, which widen the scopes for the rest of the run. Safe to share between threads.
class FsScope {
 public:
  static Result<FsScope> create(const AccessPolicy& policy, const ScopeFolders& folders);

  // The normalised path when `path` may be used for `access` by `command` (the fs command's
  // short name, e.g. "write_file"); otherwise the refusal. Services work on the returned path.
  Result<std::string> check(std::string_view command, std::string_view path, FsAccess access) const;
  // The same for a path that is normal already and must not be resolved further (a name whose
  // last component is a link that the command handles as the link itself).
  Status check_normal(std::string_view command, std::string_view normal_path, FsAccess access) const;

  // The same scopes for a path that one of the application's own commands is given by a page:
  // the global scope and the dialog picks. Ok, or the refusal naming `command`.
  Status check_command_path(std::string_view command, std::string_view path, FsAccess access) const;

  // Ok when the tree move `command` may move `from` into `to` (both normal, as `check` answers
  // them): both lie below one folder that matches the move scope, neither being that folder, and
  // neither lies inside the other. Otherwise the refusal.
  Status check_move(std::string_view command, std::string_view from, std::string_view to) const;

  // A file or folder picked in the open dialog becomes readable; with `recursive` a folder
  // brings everything below it.
  void grant_read(std::string_view path, bool recursive);
  // A file picked in the save dialog becomes writable (and readable).
  void grant_write(std::string_view path);

  bool asset_allowed(std::string_view path) const;

  FsScope(FsScope&& other) noexcept;
  FsScope& operator=(FsScope&&) = delete;
  FsScope(const FsScope&) = delete;

 private:
  FsScope() = default;
  bool matches_any(const std::vector<PathGlob>& globs, std::string_view path) const;
  bool granted(std::string_view path, FsAccess access) const;

  std::vector<PathGlob> global_;
  std::vector<PathGlob> write_commands_;
  std::vector<std::string> write_scoped_commands_;
  std::vector<PathGlob> assets_;
  std::vector<PathGlob> move_folders_;

  mutable std::mutex grants_mutex_;
  std::vector<std::string> read_files_;
  std::vector<std::string> read_trees_;
  std::vector<std::string> write_files_;
};

// Replaces the scope variables at the start of a pattern with their folders, as literal
// components. Patterns that are addresses ("file:///...") are not paths and give an error.
Result<PathGlob> expand_scope_pattern(std::string_view pattern, const ScopeFolders& folders);

}  // namespace vellumark::shell
