// One running application per data folder: an abstract local socket, asked first, that answers
// for a running start and brings it to the front; a file lock for the claim.
#include "platform/shell/single_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "platform/log/log_sink.hpp"

namespace vellumark::shell {

namespace {

constexpr const char* LOCK_FILE_NAME = ".instance.lock";

// A stable digest of the folder's path: the socket is named after the folder, per user.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char byte : text) {
    hash ^= byte;
    hash *= 1099511628211ULL;
  }
  return hash;
}

std::string socket_name_of(const std::filesystem::path& folder) {
  std::error_code ignored;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ignored);
  const std::string text = (canonical.empty() ? folder : canonical).string();
  return fmt::format("vellumark-instance-{}-{:016x}", static_cast<unsigned long>(getuid()), fnv1a(text));
}

// An abstract address: a leading NUL, then the name, counted by its length rather than ended by a NUL.
socklen_t abstract_address(const std::string& name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, name.data(), length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

gboolean on_connection(gint fd, GIOCondition, gpointer data) {
  auto* claim = static_cast<std::function<void()>*>(data);
  const int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return G_SOURCE_CONTINUE;
  // An abstract name is open to every user of the machine: only a start by this user counts.
  ucred peer{};
  socklen_t peer_size = sizeof peer;
  const bool same_user =
      getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) == 0 && peer.uid == getuid();
  close(connection);
  if (same_user) {
    try {
      (*claim)();
    } catch (...) {
    }
  }
  return G_SOURCE_CONTINUE;
}

// Whether a start of this user listens on the folder's socket. Connecting is what asks it to the
// front. Another user's listener under the name (the abstract namespace is the machine's) is no
// start of ours; one that does not accept within the time (a full backlog) is left to the lock.
bool first_answers(const std::string& socket_name) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  timeval patience{2, 0};
  (void)setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  sockaddr_un address;
  const socklen_t length = abstract_address(socket_name, address);
  bool ours = false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
    ucred peer{};
    socklen_t peer_size = sizeof peer;
    ours = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) == 0 && peer.uid == getuid();
  }
  close(fd);
  return ours;
}

// The lock file, open, as a regular file of its own. What else stands at its name is no lock we
// made: a link is removed (never followed: its target stays as it is), as are an empty folder and
// a pipe or other special file; a folder with something in it is left alone and refused.
Result<int> open_lock_file(const std::filesystem::path& path) {
  constexpr int FLAGS = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  for (int attempt = 0;; ++attempt) {
    const int fd = open(path.c_str(), FLAGS, 0600);
    struct stat info {};
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
    const int cause = fd >= 0 ? EINVAL : errno;
    if (fd >= 0) close(fd);
    struct stat standing {};
    const bool removed = attempt == 0 && lstat(path.c_str(), &standing) == 0 && !S_ISREG(standing.st_mode) &&
                         (S_ISDIR(standing.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str())) == 0;
    if (removed) continue;
    const std::string why = cause == EINVAL ? "not a regular file" : std::strerror(cause);
    return make_error(fmt::format("cannot open {}: {}", path.string(), why));
  }
}

}  // namespace

Result<std::unique_ptr<InstanceClaim>> claim_data_folder(const std::filesystem::path& folder) {
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  std::unique_ptr<InstanceClaim> claim(new InstanceClaim());
  claim->socket_name_ = socket_name_of(folder);
  // The socket first: a running first start answers it whatever became of its lock file.
  if (first_answers(claim->socket_name_)) {
    claim->reached_first_ = true;
    return claim;
  }
  const std::filesystem::path lock_path = folder / LOCK_FILE_NAME;
  auto lock = open_lock_file(lock_path);
  std::string unlocked;
  if (lock) {
    if (flock(*lock, LOCK_EX | LOCK_NB) == 0) {
      claim->lock_fd_ = *lock;
    } else {
      const int cause = errno;
      close(*lock);
      if (cause == EWOULDBLOCK) return claim;  // a later start whose first one did not answer
      unlocked = fmt::format("cannot lock {}: {}", lock_path.string(), std::strerror(cause));
    }
  } else {
    unlocked = lock.error().message;
  }
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address;
  const socklen_t length = abstract_address(claim->socket_name_, address);
  if (listener >= 0 && bind(listener, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
      listen(listener, 8) == 0) {
    claim->listen_fd_ = listener;
  } else {
    const int cause = errno;
    if (listener >= 0) close(listener);
    // Without the lock the socket is the only hold on the folder: someone else has its name, so
    // another start may be running here unseen.
    if (claim->lock_fd_ < 0) {
      return make_error(fmt::format("{}; and the folder's socket is taken: {}", unlocked, std::strerror(cause)));
    }
    log_warn("shell", "later starts cannot bring this window to the front: {}", std::strerror(cause));
  }
  if (claim->lock_fd_ < 0) log_warn("shell", "the data folder is held by its socket alone: {}", unlocked);
  claim->first_ = true;
  return claim;
}

std::string instance_socket_name(const std::filesystem::path& folder) { return socket_name_of(folder); }

InstanceClaim::~InstanceClaim() { release(); }

void InstanceClaim::release() {
  if (watch_source_ != 0) {
    g_source_remove(watch_source_);
    watch_source_ = 0;
  }
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    listen_fd_ = -1;
  }
  if (lock_fd_ >= 0) {
    close(lock_fd_);  // the lock goes with the last descriptor of its open file
    lock_fd_ = -1;
  }
}

void InstanceClaim::watch_later_starts(std::function<void()> on_later_start) {
  if (listen_fd_ < 0 || watch_source_ != 0) return;
  on_later_start_ = std::move(on_later_start);
  watch_source_ = g_unix_fd_add(listen_fd_, G_IO_IN, on_connection, &on_later_start_);
}

bool InstanceClaim::ask_first_to_front() const {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address;
  const socklen_t length = abstract_address(socket_name_, address);
  const bool reached = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  close(fd);
  return reached;
}

}  // namespace vellumark::shell
