// Component-by-component creation of folders and files below the unpacking target.
#include "src/main/decompress_target.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace vellumark {
namespace {

Error system_error(int code) { return make_error(std::generic_category().message(code)); }

}  // namespace

// Without the self-move test the descriptor would be closed and then kept, and the destructor
// would close that number again.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

// Gives up ownership without closing, so the caller must close the descriptor. The -1 left behind
// tells the destructor there is nothing to do.
int UniqueFd::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

UnpackTarget::UnpackTarget(std::string root) : root_(std::move(root)) {}

Result<int> UnpackTarget::root_fd() {
  if (root_fd_.get() >= 0) return root_fd_.get();
  // The root is the caller's own choice of folder, so links on the way to it are followed.
  std::error_code failure;
  // A failure here is not final: the open below decides. If that fails as well, the creation error
  // is the one reported.
  std::filesystem::create_directories(root_, failure);
  const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failure ? make_error(failure.message()) : system_error(errno);
  root_fd_ = UniqueFd(fd);
  return fd;
}

// Starts from the cached folder when it is a prefix of the request: with a/b cached, a/b/c opens
// only c, while a/x is walked from the root. A walk that fails leaves the cache as it was.
Result<int> UnpackTarget::folder(std::span<const std::string> components, bool create) {
  auto root = root_fd();
  if (!root) return root.error();
  std::size_t start = 0;
  int at = *root;
  const bool cache_is_prefix =
      cached_fd_.get() >= 0 && cached_components_.size() <= components.size() &&
      std::equal(cached_components_.begin(), cached_components_.end(), components.begin());
  if (cache_is_prefix) {
    if (cached_components_.size() == components.size()) return cached_fd_.get();
    start = cached_components_.size();
    at = cached_fd_.get();
  }
  UniqueFd walked;
  for (std::size_t i = start; i < components.size(); ++i) {
    const char* name = components[i].c_str();
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(at, name, flags);
    if (fd < 0 && errno == ENOENT && create) {
      // EEXIST is accepted because another process may have created the name meanwhile; the second
      // openat still refuses it unless it is a real folder.
      if (::mkdirat(at, name, 0755) != 0 && errno != EEXIST) return system_error(errno);
      fd = ::openat(at, name, flags);
    }
    if (fd < 0) return system_error(errno);
    // Closes the descriptor of the step before, which is no longer needed once its child is open.
    walked = UniqueFd(fd);
    at = fd;
  }
  if (components.empty()) return *root;
  cached_fd_ = std::move(walked);
  cached_components_.assign(components.begin(), components.end());
  return cached_fd_.get();
}

Result<UniqueFd> UnpackTarget::create_file(int folder_fd, const std::string& leaf) {
  // O_NONBLOCK keeps a FIFO of that name from blocking the open; it is refused below.
  constexpr int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  int fd = ::openat(folder_fd, leaf.c_str(), flags, 0644);
  if (fd < 0 && errno == ELOOP) {
    // unlinkat removes the link itself, not its target, and O_EXCL makes the second open fail if
    // the name has been taken again.
    if (::unlinkat(folder_fd, leaf.c_str(), 0) != 0) return system_error(errno);
    fd = ::openat(folder_fd, leaf.c_str(), flags | O_EXCL, 0644);
  }
  if (fd < 0) return system_error(errno);
  UniqueFd file(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return system_error(errno);
  if (!S_ISREG(info.st_mode)) return make_error("not a regular file");
  return file;
}

std::string UnpackTarget::display_path(std::span<const std::string> components) const {
  std::string path = root_;
  for (const std::string& component : components) {
    if (path.empty() || path.back() != '/') path += '/';
    path += component;
  }
  return path;
}

// If 10 bytes are due and write takes 4, the loop goes on with the remaining 6 from data + 4.
Status write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, data, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return ok_status();
}

}  // namespace vellumark
