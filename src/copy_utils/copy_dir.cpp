// The recursive folder copy.
#include "src/copy_utils/copy_dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/log/log_sink.hpp"
#include "src/copy_utils/copy_skip_rules.hpp"
#include "src/copy_utils/file_content.hpp"
#include "src/copy_utils/pack_routing.hpp"
#include "src/copy_utils/unique_fd.hpp"
#include "src/copy_utils/utf8_text.hpp"

namespace vellumark {
namespace {

struct FolderId {
  dev_t device;
  ino_t inode;
  friend bool operator==(const FolderId&, const FolderId&) = default;
};

FolderId folder_id(const struct stat& info) { return FolderId{info.st_dev, info.st_ino}; }

std::string describe(int error) { return std::generic_category().message(error); }

struct CloseDir {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

struct ListedEntry {
  std::string name;
  unsigned char type;
};

// The whole listing is read before anything is copied, so that what the copy creates inside
// the source (a target below it) never shows up in the listing being worked through, and so that
// one descriptor at most is open per call rather than one per level.
Result<std::vector<ListedEntry>> list_folder(const std::string& folder) {
  std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
  if (!dir) {
    return make_error(fmt::format("cannot list folder {}: {}", folder, describe(errno)));
  }
  std::vector<ListedEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        return make_error(fmt::format("cannot read an entry of folder {}: {}", folder, describe(errno)));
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

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Prefix removal can turn a name such as "x.." into "..": such a name would write outside the
// target folder, as an unpacked entry named so would.
bool leaves_target(std::string_view name) {
  if (name.starts_with('/')) return true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = name.find('/', start);
    if (name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..") return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

std::error_code create_folders(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return error;
}

class CopyRun {
 public:
  CopyRun(const CopyNameRules& rules, std::string_view target) : rules_(rules), target_root_(target) {}

  Result<bool> copy_folder(const std::string& source, const std::string& target);

 private:
  bool is_target_root(const FolderId& id);
  bool is_being_copied(const FolderId& id) const {
    return std::find(open_folders_.begin(), open_folders_.end(), id) != open_folders_.end();
  }
  Status copy_file(const std::string& from, const std::string& to);

  const CopyNameRules& rules_;
  std::string target_root_;
  std::optional<FolderId> target_id_;  // known once the target folder exists
  std::vector<FolderId> open_folders_;  // the folders from the source down to the one being copied
  std::vector<char> buffer_;
};

bool CopyRun::is_target_root(const FolderId& id) {
  if (!target_id_) {
    struct stat info {};
    if (::stat(target_root_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) target_id_ = folder_id(info);
  }
  return target_id_ && *target_id_ == id;
}

Status CopyRun::copy_file(const std::string& from, const std::string& to) {
  // Non-blocking so that a named pipe in the source cannot stall the copy waiting for a writer.
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.valid()) {
    return make_error(fmt::format("cannot open file {}: {}", from, describe(errno)));
  }
  UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!out.valid()) {
    if (errno != EEXIST) {
      return make_error(fmt::format("cannot create file {}: {}", to, describe(errno)));
    }
    out = UniqueFd(::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!out.valid()) {
      return make_error(fmt::format("cannot create file {}: {}", to, describe(errno)));
    }
    // Emptying a file that is the source itself (reached through a link) would lose its content.
    struct stat in_info {};
    struct stat out_info {};
    if (::fstat(in.get(), &in_info) == 0 && ::fstat(out.get(), &out_info) == 0 &&
        in_info.st_dev == out_info.st_dev && in_info.st_ino == out_info.st_ino) {
      return ok_status();
    }
    if (::ftruncate(out.get(), 0) != 0) {
      return make_error(fmt::format("cannot create file {}: {}", to, describe(errno)));
    }
  }
  if (auto error = copy_file_content(in.get(), out.get(), buffer_)) {
    return make_error(fmt::format("cannot copy file {} to {}: {}", from, to, error.message()));
  }
  if (out.close_now() != 0) {
    return make_error(fmt::format("cannot copy file {} to {}: {}", from, to, describe(errno)));
  }
  return ok_status();
}

Result<bool> CopyRun::copy_folder(const std::string& source, const std::string& target) {
  struct stat source_info {};
  if (::stat(source.c_str(), &source_info) != 0) {
    log_warn(COPY_LOG_TARGET, "Source path does not exist: {}", source);
    return false;
  }
  if (open_folders_.empty() && is_target_root(folder_id(source_info))) {
    return make_error(fmt::format("cannot copy folder {} into itself", source));
  }
  auto listing = list_folder(source);
  if (!listing) return listing.error();

  open_folders_.push_back(folder_id(source_info));
  struct PopOnExit {
    std::vector<FolderId>& folders;
    ~PopOnExit() { folders.pop_back(); }
  } pop_on_exit{open_folders_};

  std::string ensured_parent;
  for (const ListedEntry& entry : *listing) {
    if (!is_valid_utf8(entry.name)) {
      return make_error(
          fmt::format("name {} in folder {} is not valid Unicode", escape_invalid_utf8(entry.name), source));
    }
    if (is_left_out_of_copy(entry.name)) continue;
    const std::string name = route_pack_name(strip_leading_text(entry.name, rules_.path_to_replace),
                                             rules_.bp_folder_name, rules_.rp_folder_name);
    const std::string entry_path = join(source, entry.name);
    if (leaves_target(name)) {
      log_warn(COPY_LOG_TARGET, "Skipping {}: its new name {} leads outside the target folder", entry_path, name);
      continue;
    }
    const std::string target_path = join(target, name);

    struct stat info {};
    const bool is_folder = entry.type == DT_DIR || (entry.type != DT_REG && ::stat(entry_path.c_str(), &info) == 0 &&
                                                     S_ISDIR(info.st_mode));
    if (is_folder) {
      if (is_left_out_folder(entry.name)) continue;
      if (entry.type == DT_DIR && ::stat(entry_path.c_str(), &info) != 0) {
        log_warn(COPY_LOG_TARGET, "Source path does not exist: {}", entry_path);
        continue;
      }
      const FolderId id = folder_id(info);
      if (is_being_copied(id)) {
        log_warn(COPY_LOG_TARGET, "Skipping folder {}: it leads back into a folder being copied", entry_path);
        continue;
      }
      if (is_target_root(id)) {
        log_info(COPY_LOG_TARGET, "Skipping folder {}: it is the target of the copy", entry_path);
        continue;
      }
      if (auto error = create_folders(target_path)) {
        log_error(COPY_LOG_TARGET, "Error creating directory {}: {}", target_path, error.message());
      }
      auto copied = copy_folder(entry_path, target_path);
      if (!copied) return copied.error();
      continue;
    }

    std::string parent = parent_of(target_path);
    if (parent != ensured_parent) {
      if (auto error = create_folders(parent)) {
        log_error(COPY_LOG_TARGET, "Error creating parent directory {}: {}", parent, error.message());
      } else {
        ensured_parent = std::move(parent);
      }
    }
    if (auto copied = copy_file(entry_path, target_path); !copied) return copied.error();
  }
  return true;
}

}  // namespace

Result<bool> copy_dir(std::string_view source, std::string_view target, const CopyNameRules& rules) {
  CopyRun run(rules, target);
  return run.copy_folder(std::string(source), std::string(target));
}

}  // namespace vellumark
