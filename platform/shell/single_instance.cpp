// One running application per data folder: a file lock for the claim, an abstract local socket
// for "come to the front".
#include "platform/shell/single_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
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

std::string socket_name_for(const std::filesystem::path& folder) {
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

}  // namespace

Result<std::unique_ptr<InstanceClaim>> claim_data_folder(const std::filesystem::path& folder) {
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  const std::filesystem::path lock_path = folder / LOCK_FILE_NAME;
  const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return make_error(fmt::format("cannot open {}: {}", lock_path.string(), std::strerror(errno)));
  }
  std::unique_ptr<InstanceClaim> claim(new InstanceClaim());
  claim->socket_name_ = socket_name_for(folder);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int cause = errno;
    close(fd);
    if (cause == EWOULDBLOCK) return claim;  // a later start
    return make_error(fmt::format("cannot lock {}: {}", lock_path.string(), std::strerror(cause)));
  }
  claim->lock_fd_ = fd;
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address;
  const socklen_t length = abstract_address(claim->socket_name_, address);
  if (listener >= 0 && bind(listener, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
      listen(listener, 8) == 0) {
    claim->listen_fd_ = listener;
  } else {
    log_warn("shell", "later starts cannot bring this window to the front: {}", std::strerror(errno));
    if (listener >= 0) close(listener);
  }
  return claim;
}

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
