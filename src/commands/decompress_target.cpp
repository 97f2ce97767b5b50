// Component-by-component creation of folders and files below the unpacking target.
#include "src/commands/decompress_target.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace vellumark {
namespace {

Error system_error(int code) { return make_error(system_error_text(code)); }

// The branches below look at errno after a failed openat_fd, which leaves it as the call set it.

// O_NONBLOCK keeps a FIFO of the entry's name from blocking the open; O_NOCTTY keeps a
// terminal from becoming ours. Both are refused as not regular files.
constexpr int WRITE_FLAGS = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

FileIdentity identity_of(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

UnpackTarget::UnpackTarget(std::string root, FileIdentity archive) : root_(std::move(root)), archive_(archive) {}

Result<int> UnpackTarget::root_fd() {
  if (root_fd_.valid()) return root_fd_.get();
  // The root is the caller's own choice of folder, so links on the way to it are followed.
  std::error_code failure;
  std::filesystem::create_directories(root_, failure);
  auto fd = open_fd(root_.c_str(), O_RDONLY | O_DIRECTORY);
  if (!fd) return failure ? make_error(failure.message()) : fd.error();
  root_fd_ = std::move(*fd);
  return root_fd_.get();
}

Result<int> UnpackTarget::folder(std::span<const std::string> components, bool create) {
  auto root = root_fd();
  if (!root) return root.error();
  std::size_t start = 0;
  int at = *root;
  const bool cache_is_prefix =
      cached_fd_.valid() && cached_components_.size() <= components.size() &&
      std::equal(cached_components_.begin(), cached_components_.end(), components.begin());
  if (cache_is_prefix) {
    if (cached_components_.size() == components.size()) return cached_fd_.get();
    start = cached_components_.size();
    at = cached_fd_.get();
  }
  UniqueFd walked;
  for (std::size_t i = start; i < components.size(); ++i) {
    const char* name = components[i].c_str();
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
    auto fd = openat_fd(at, name, flags);
    if (!fd && errno == ENOENT && create) {
      if (::mkdirat(at, name, 0755) != 0 && errno != EEXIST) return system_error(errno);
      fd = openat_fd(at, name, flags);
    }
    if (!fd) return fd.error();
    walked = std::move(*fd);
    at = walked.get();
  }
  if (components.empty()) return *root;
  cached_fd_ = std::move(walked);
  cached_components_.assign(components.begin(), components.end());
  return cached_fd_.get();
}

Result<TargetFile> UnpackTarget::create_file(int folder_fd, const std::string& leaf) {
  constexpr int CREATE_FLAGS = WRITE_FLAGS | O_CREAT | O_EXCL;
  auto created = openat_fd(folder_fd, leaf.c_str(), CREATE_FLAGS, 0644);
  if (created) return TargetFile{std::move(*created), leaf};
  if (errno != EEXIST) return system_error(errno);
  // Something is in the way. It is looked at by its name without following it: a link is
  // replaced, never followed; a folder or special file is refused; the archive itself is kept.
  struct stat info {};
  if (::fstatat(folder_fd, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return system_error(errno);
  if (S_ISDIR(info.st_mode)) return system_error(EISDIR);
  if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return make_error("not a regular file");
  if (identity_of(info) == archive_) return make_error("it is the archive being unpacked");
  // A file already there is unlinked and made afresh, not emptied in place: emptying the blocks
  // of a file written to disk long ago costs far more than dropping its name, and a file with
  // other names keeps its content under those (maybe outside the target).
  if (::unlinkat(folder_fd, leaf.c_str(), 0) != 0) return system_error(errno);
  created = openat_fd(folder_fd, leaf.c_str(), CREATE_FLAGS, 0644);
  if (!created) return created.error();
  return TargetFile{std::move(*created), leaf};
}

Status UnpackTarget::finish_file(TargetFile& file) {
  file.fd.reset();
  return ok_status();
}

std::string UnpackTarget::display_path(std::span<const std::string> components) const {
  std::string path = root_;
  for (const std::string& component : components) {
    if (path.empty() || path.back() != '/') path += '/';
    path += component;
  }
  return path;
}

Result<std::uint64_t> available_bytes(const std::string& path) {
  std::filesystem::path at = path.empty() ? "." : path;
  std::error_code ignored;
  while (!std::filesystem::exists(at, ignored)) {
    std::filesystem::path parent = at.parent_path();
    if (parent == at) break;
    at = parent.empty() ? std::filesystem::path(".") : std::move(parent);
    if (at == ".") break;
  }
  struct statvfs info {};
  if (::statvfs(at.c_str(), &info) != 0) return system_error(errno);
  return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

}  // namespace vellumark
