// The folder copy: a walk over an explicit stack of open folders, never a recursion, so a deep
// tree cannot exhaust the thread's stack.
#include "src/copy_utils/copy_dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "platform/base/fd.hpp"
#include "platform/log/log_sink.hpp"
#include "src/copy_utils/confined_target.hpp"
#include "src/copy_utils/copy_skip_rules.hpp"
#include "src/copy_utils/file_content.hpp"
#include "src/copy_utils/pack_routing.hpp"
#include "platform/base/c_handles.hpp"
#include "src/copy_utils/utf8_text.hpp"

namespace vellumark {
namespace {

struct ListedEntry {
  std::string name;
  unsigned char type;
};

// The whole listing is read before anything is copied, so that what the copy creates inside
// the source (a target below it) never shows up in the listing being worked through.
Result<std::vector<ListedEntry>> list_folder(int folder_fd, const std::string& folder) {
  const auto cannot_list = [&folder](int error) {
    return make_error(fmt::format("cannot list folder {}: {}", folder, system_error_text(error)));
  };
  // The walk keeps its own descriptor of the folder to open the entries by; the listing gets a copy.
  UniqueFd listing_fd(::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
  if (!listing_fd.valid()) return cannot_list(errno);
  DirHandle dir(::fdopendir(listing_fd.get()));
  if (!dir) return cannot_list(errno);
  listing_fd.release();  // closed with the listing now
  std::vector<ListedEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        return make_error(
            fmt::format("cannot read an entry of folder {}: {}", folder, system_error_text(errno)));
      }
      return entries;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back(ListedEntry{std::string(name), entry->d_type});
  }
}

std::string join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

// A new name may hold separators (routing adds a folder); empty and "." components add nothing.
std::vector<std::string> components_of(std::string_view name) {
  std::vector<std::string> components;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = name.find('/', start);
    const std::string_view part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!part.empty() && part != ".") components.emplace_back(part);
    if (end == std::string_view::npos) return components;
    start = end + 1;
  }
}

// Prefix removal can turn a name such as "x.." into "..": such a name would write outside the
// target folder, as an unpacked entry named so would.
bool leaves_target(std::string_view name) {
  if (name.starts_with('/')) return true;
  const std::vector<std::string> components = components_of(name);
  return std::find(components.begin(), components.end(), "..") != components.end();
}

bool lies_within(std::string_view path, std::string_view folder) {
  if (folder == "/") return true;
  return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

Result<std::string> real_path_of(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return make_error(system_error_text(errno));
  return std::string(resolved.get());
}

// Where one source folder's content goes: the top folder is made when something first goes into
// it, every other one as its source folder is entered.
struct TargetFolder {
  std::string path;  // for messages
  UniqueFd fd;
  std::optional<std::string> failure;  // why it could not be made
};

struct Frame {
  UniqueFd source;
  std::string source_path;  // for messages and for resolving links
  FileIdentity id;
  std::vector<ListedEntry> entries;
  std::size_t next = 0;
  TargetFolder target;
  // With pack folder routes: the folder's path below the source ("/" form, after prefix
  // removal), and whether a route begins below it, so that its entries are routed one by one
  // from the target's top rather than copied into its own target folder.
  std::string routed_path;
  bool routes_below = false;
};

enum class Kind { file, folder, other };

// One entry of a source folder, opened: a file or folder reached through a link is opened at
// the place the link leads to.
struct OpenedEntry {
  Kind kind = Kind::other;
  UniqueFd fd;
  struct stat info {};
};

class CopyRun {
 public:
  CopyRun(const CopyNameRules& rules, std::string_view target)
      : rules_(rules),
        pack_folders_(pack_folder_names(rules.bp_folder_name, rules.rp_folder_name, rules.bp_folder_names,
                                        rules.rp_folder_names)),
        target_root_(target) {}

  Result<bool> run(const std::string& source);

 private:
  Result<std::optional<OpenedEntry>> open_entry(const Frame& frame, const ListedEntry& entry,
                                                const std::string& entry_path);
  Status copy_entry(const Frame& frame, const ListedEntry& entry);
  bool is_target_root(const FileIdentity& id);
  bool is_being_copied(const FileIdentity& id) const {
    return std::any_of(frames_.begin(), frames_.end(), [&id](const Frame& frame) { return frame.id == id; });
  }
  // The folder `components` below `base`, made as needed; `base` is made first when it is not yet.
  Result<int> ensure_target(TargetFolder& base, const std::vector<std::string>& components, UniqueFd& holder);
  // `base` is the folder `components` are below: the parent's target, or with routes the top one.
  // A folder that only leads to pack folders is entered without a target of its own.
  Status enter_folder(TargetFolder& base, OpenedEntry entry, const std::string& entry_path,
                      const std::vector<std::string>& components, std::string routed_path, bool routes_below);
  Status copy_file(TargetFolder& base, OpenedEntry entry, const std::string& entry_path,
                   const std::vector<std::string>& components);

  const CopyNameRules& rules_;
  const PackFolderNames pack_folders_;
  std::string target_root_;
  std::optional<FileIdentity> target_id_;  // known once the target folder exists
  std::string source_real_;                // links that resolve outside it are not followed
  std::vector<Frame> frames_;             // the folders from the source down to the one being copied
  std::vector<std::uint8_t> buffer_;
  std::optional<Frame> entered_;          // a folder opened by copy_entry, to be pushed by run
  std::string source_root_;
  std::unordered_map<std::string, std::string> written_;  // each file's target, to the name below the source it came from
};

bool CopyRun::is_target_root(const FileIdentity& id) {
  if (!target_id_) {
    struct stat info {};
    if (::stat(target_root_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) target_id_ = identity_of(info);
  }
  return target_id_ && *target_id_ == id;
}

Result<int> CopyRun::ensure_target(TargetFolder& base, const std::vector<std::string>& components,
                                   UniqueFd& holder) {
  if (base.failure) return make_error(*base.failure);
  if (!base.fd.valid()) {
    // Only the top target is ever made here: every folder below it is made as it is entered.
    // The target folder is the caller's own choice, so links on the way to it are followed.
    std::error_code failure;
    std::filesystem::create_directories(base.path, failure);
    auto opened = open_fd(base.path.c_str(), O_RDONLY | O_DIRECTORY);
    if (!opened) {
      base.failure = failure ? failure.message() : opened.error().message;
      return make_error(*base.failure);
    }
    base.fd = std::move(*opened);
  }
  int at = base.fd.get();
  for (const std::string& component : components) {
    auto child = open_child_folder(at, component);
    if (!child) return child.error();
    holder = std::move(*child);
    at = holder.get();
  }
  return at;
}

Result<std::optional<OpenedEntry>> CopyRun::open_entry(const Frame& frame, const ListedEntry& entry,
                                                       const std::string& entry_path) {
  OpenedEntry opened;
  unsigned char type = entry.type;
  if (type == DT_UNKNOWN) {
    struct stat info {};
    if (::fstatat(frame.source.get(), entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return make_error(fmt::format("cannot open file {}: {}", entry_path, system_error_text(errno)));
    }
    type = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_FIFO;
  }
  if (type == DT_LNK) {
    auto resolved = real_path_of(entry_path);
    if (!resolved) return make_error(fmt::format("cannot open file {}: {}", entry_path, resolved.error().message));
    if (!lies_within(*resolved, source_real_)) {
      // A downloaded pack could otherwise pull any file of the user's into a package they share.
      log_warn(COPY_LOG_TARGET, "Skipping {}: it links to {}, outside the source folder", entry_path, *resolved);
      return std::optional<OpenedEntry>();
    }
    struct stat info {};
    if (::stat(resolved->c_str(), &info) != 0) {
      return make_error(fmt::format("cannot open file {}: {}", entry_path, system_error_text(errno)));
    }
    if (S_ISDIR(info.st_mode)) {
      auto fd = open_fd(resolved->c_str(), O_RDONLY | O_DIRECTORY);
      if (!fd) return make_error(fmt::format("cannot list folder {}: {}", entry_path, fd.error().message));
      opened.fd = std::move(*fd);
    } else if (S_ISREG(info.st_mode)) {
      auto fd = open_fd(resolved->c_str(), O_RDONLY | O_NONBLOCK);
      if (!fd) return make_error(fmt::format("cannot open file {}: {}", entry_path, fd.error().message));
      opened.fd = std::move(*fd);
    }
  } else if (type == DT_DIR) {
    auto fd = openat_fd(frame.source.get(), entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!fd) {
      struct stat info {};
      if (::fstatat(frame.source.get(), entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        log_warn(COPY_LOG_TARGET, "Source path does not exist: {}", entry_path);
        return std::optional<OpenedEntry>();
      }
      return make_error(fmt::format("cannot list folder {}: {}", entry_path, fd.error().message));
    }
    opened.fd = std::move(*fd);
  } else if (type == DT_REG) {
    // Non-blocking, so that a pipe put in the file's place cannot stall the copy.
    auto fd = openat_fd(frame.source.get(), entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (!fd) return make_error(fmt::format("cannot open file {}: {}", entry_path, fd.error().message));
    opened.fd = std::move(*fd);
  }
  // What was opened decides, not what the listing said: the entry may have changed since.
  if (opened.fd.valid()) {
    if (::fstat(opened.fd.get(), &opened.info) != 0) {
      return make_error(fmt::format("cannot open file {}: {}", entry_path, system_error_text(errno)));
    }
    if (S_ISREG(opened.info.st_mode)) opened.kind = Kind::file;
    if (S_ISDIR(opened.info.st_mode)) opened.kind = Kind::folder;
  }
  if (opened.kind == Kind::other) {
    // A device such as /dev/zero never ends and a pipe may never deliver: neither belongs in a pack.
    log_warn(COPY_LOG_TARGET, "Skipping {}: it is neither a file nor a folder", entry_path);
    return std::optional<OpenedEntry>();
  }
  return std::optional<OpenedEntry>(std::move(opened));
}

Status CopyRun::enter_folder(TargetFolder& base, OpenedEntry entry, const std::string& entry_path,
                             const std::vector<std::string>& components, std::string routed_path,
                             bool routes_below) {
  const FileIdentity id = identity_of(entry.info);
  if (is_being_copied(id)) {
    log_warn(COPY_LOG_TARGET, "Skipping folder {}: it leads back into a folder being copied", entry_path);
    return ok_status();
  }
  if (is_target_root(id)) {
    log_info(COPY_LOG_TARGET, "Skipping folder {}: it is the target of the copy", entry_path);
    return ok_status();
  }
  if (frames_.size() > MAX_COPY_DEPTH) {
    return make_error(fmt::format("cannot copy folder {}: it lies more than {} folders deep in the source folder",
                                  entry_path, MAX_COPY_DEPTH));
  }
  Frame child;
  child.source = std::move(entry.fd);
  child.source_path = entry_path;
  child.id = id;
  child.routed_path = std::move(routed_path);
  child.routes_below = routes_below;
  std::string target_path = base.path;
  for (const std::string& component : components) target_path = join(target_path, component);
  child.target.path = std::move(target_path);
  if (routes_below) {
    // Its entries go to the target's top folder by their routes; nothing is ever made here.
    child.target.failure = "a folder that leads to pack folders has no target of its own";
  } else if (auto made = ensure_target(base, components, child.target.fd); !made) {
    log_error(COPY_LOG_TARGET, "Error creating directory {}: {}", child.target.path, made.error().message);
    child.target.failure = made.error().message;
  } else if (components.empty()) {
    // A name that routes to nothing new ("." after prefix removal) copies into the same folder.
    auto same = ::fcntl(*made, F_DUPFD_CLOEXEC, 0);
    if (same < 0) return make_error(system_error_text(errno));
    child.target.fd = UniqueFd(same);
  }
  auto listing = list_folder(child.source.get(), entry_path);
  if (!listing) return listing.error();
  child.entries = std::move(*listing);
  entered_ = std::move(child);
  return ok_status();
}

Status CopyRun::copy_file(TargetFolder& base, OpenedEntry entry, const std::string& entry_path,
                          const std::vector<std::string>& components) {
  std::string target_path = base.path;
  for (const std::string& component : components) target_path = join(target_path, component);
  const std::vector<std::string> parents(components.begin(), components.end() - 1);
  std::string parent_path = base.path;
  for (const std::string& component : parents) parent_path = join(parent_path, component);

  // Prefix removal and routing can give two files one name; copied one after the other, the last
  // would win and the copy would still say it copied everything.
  const std::string below_source = entry_path.substr(std::min(entry_path.size(), source_root_.size() + 1));
  if (auto [earlier, fresh] = written_.try_emplace(target_path, below_source); !fresh) {
    return make_error(fmt::format("cannot copy folder {}: the entries \"{}\" and \"{}\" would be written to one place ({})",
                                  source_root_, earlier->second, below_source, target_path));
  }
  UniqueFd parent_holder;
  auto parent = ensure_target(base, parents, parent_holder);
  if (!parent) {
    log_error(COPY_LOG_TARGET, "Error creating parent directory {}: {}", parent_path, parent.error().message);
    return make_error(fmt::format("cannot create file {}: {}", target_path, parent.error().message));
  }
  auto out = create_child_file(*parent, components.back(), identity_of(entry.info));
  if (!out) return make_error(fmt::format("cannot create file {}: {}", target_path, out.error().message));
  // The target is the source itself (reached by another name): it already holds the content.
  if (!out->valid()) return ok_status();
  const auto size = static_cast<std::uint64_t>(entry.info.st_size);
  if (Status copied = copy_file_content(entry.fd.get(), out->get(), buffer_, size); !copied) {
    return make_error(fmt::format("cannot copy file {} to {}: {}", entry_path, target_path, copied.error().message));
  }
  if (Status closed = out->close_now(); !closed) {
    return make_error(fmt::format("cannot copy file {} to {}: {}", entry_path, target_path, closed.error().message));
  }
  return ok_status();
}

Status CopyRun::copy_entry(const Frame& frame, const ListedEntry& entry) {
  if (!is_valid_utf8(entry.name)) {
    return make_error(fmt::format("name {} in folder {} is not valid Unicode", escape_invalid_utf8(entry.name),
                                  frame.source_path));
  }
  if (is_left_out_of_copy(entry.name)) return ok_status();
  const std::string entry_path = join(frame.source_path, entry.name);
  const std::vector<PackFolderRoute>& routes = rules_.pack_folders;
  const std::vector<std::string>& excluded = rules_.excluded_paths;
  std::string name;
  std::string routed_path;
  if (routes.empty() && excluded.empty()) {
    name = route_pack_name(strip_leading_text(entry.name, rules_.path_to_replace), pack_folders_);
  } else {
    // A pack folder, and a path left out, is named by its whole path: one listed name alone
    // never matches "My Addon/My Addon BP".
    const std::string stripped = with_forward_slashes(strip_leading_text(entry.name, rules_.path_to_replace));
    routed_path = frame.routed_path.empty() ? stripped : frame.routed_path + "/" + stripped;
    if (routes.empty()) {
      name = route_pack_name(stripped, pack_folders_);
    } else {
      name = frame.routes_below ? route_by_pack_folders(routed_path, routes) : stripped;
    }
  }
  if (leaves_target(name)) {
    log_warn(COPY_LOG_TARGET, "Skipping {}: its new name {} leads outside the target folder", entry_path, name);
    return ok_status();
  }
  auto opened = open_entry(frame, entry, entry_path);
  if (!opened) return opened.error();
  if (!*opened) return ok_status();
  if (!excluded.empty()) {
    const std::string below = (*opened)->kind == Kind::folder ? routed_path + "/" : routed_path;
    if (begins_with_any(below, excluded)) return ok_status();
  }
  const std::vector<std::string> components = components_of(name);
  // Routed names lead from the target's top folder, every other one from the folder's own target.
  TargetFolder& base = frame.routes_below ? frames_.front().target : frames_.back().target;
  if ((*opened)->kind == Kind::folder) {
    if (is_left_out_folder(entry.name)) return ok_status();
    const bool routes_below = frame.routes_below && leads_to_pack_folder(routed_path, routes);
    return enter_folder(base, std::move(**opened), entry_path, components, std::move(routed_path), routes_below);
  }
  if (components.empty()) {
    log_warn(COPY_LOG_TARGET, "Skipping {}: its new name {} names no file", entry_path, name);
    return ok_status();
  }
  return copy_file(base, std::move(**opened), entry_path, components);
}

Result<bool> CopyRun::run(const std::string& source) {
  struct stat source_info {};
  if (::stat(source.c_str(), &source_info) != 0) {
    log_warn(COPY_LOG_TARGET, "Source path does not exist: {}", source);
    return false;
  }
  if (is_target_root(identity_of(source_info))) {
    return make_error(fmt::format("cannot copy folder {} into itself", source));
  }
  auto opened = open_fd(source.c_str(), O_RDONLY | O_DIRECTORY);
  if (!opened) return make_error(fmt::format("cannot list folder {}: {}", source, opened.error().message));
  auto real = real_path_of(source);
  if (!real) return make_error(fmt::format("cannot list folder {}: {}", source, real.error().message));
  source_real_ = std::move(*real);
  source_root_ = source;
  while (source_root_.size() > 1 && source_root_.back() == '/') source_root_.pop_back();
  auto listing = list_folder(opened->get(), source);
  if (!listing) return listing.error();

  Frame top;
  top.source = std::move(*opened);
  top.source_path = source;
  top.id = identity_of(source_info);
  top.entries = std::move(*listing);
  top.target.path = target_root_;
  top.routes_below = !rules_.pack_folders.empty();
  frames_.push_back(std::move(top));
  while (!frames_.empty()) {
    Frame& frame = frames_.back();
    if (frame.next == frame.entries.size()) {
      frames_.pop_back();
      continue;
    }
    const ListedEntry& entry = frame.entries[frame.next++];
    if (Status copied = copy_entry(frame, entry); !copied) return copied.error();
    if (entered_) {
      frames_.push_back(std::move(*entered_));
      entered_.reset();
    }
  }
  return true;
}

}  // namespace

Result<bool> copy_dir(std::string_view source, std::string_view target, const CopyNameRules& rules) {
  CopyRun run(rules, target);
  return run.run(std::string(source));
}

}  // namespace vellumark
