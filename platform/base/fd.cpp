// File descriptors: the retry loops for interrupted and short reads and writes.
#include "platform/base/fd.hpp"

#include <cerrno>
#include <cstring>
#include <string>

namespace vellumark {
namespace {

// Reads, writes and opens go through g_syscalls, a table of function pointers that starts out with
// the real calls and that a guard can swap and put back. The helpers repeat a call that fails with
// EINTR and turn other failures into an Error carrying the system's text; write_all_raw instead
// returns the bare errno, and write_all builds the Error from it. The helpers that transfer a
// whole buffer keep track of their progress, so a short transfer goes on from where it stopped.
// Closing bypasses the table.
ssize_t real_read(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }
ssize_t real_write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
ssize_t real_pread(int fd, void* buffer, std::size_t size, off_t offset) {
  return ::pread(fd, buffer, size, offset);
}
ssize_t real_pwrite(int fd, const void* data, std::size_t size, off_t offset) {
  return ::pwrite(fd, data, size, offset);
}
// The C openat is variadic, so its address does not fit the table's four-argument pointer. The
// mode is passed on every call; the kernel ignores it unless the flags create a file.
int real_openat(int dir_fd, const char* path, int flags, mode_t mode) {
  return ::openat(dir_fd, path, flags, mode);
}

constexpr FdSyscalls kRealSyscalls{real_read, real_write, real_pread, real_pwrite, real_openat};

// Written only by ScopedFdSyscalls in tests, before the code under test runs.
FdSyscalls g_syscalls = kRealSyscalls;

Error errno_error(int error_number) { return make_error(system_error_text(error_number)); }

}  // namespace

const FdSyscalls& fd_syscalls() noexcept { return g_syscalls; }

// The whole table is saved and replaced, so nested guards must end in reverse order of creation,
// or an outdated table stays in place.
ScopedFdSyscalls::ScopedFdSyscalls(const FdSyscalls& replacement) noexcept : previous_(g_syscalls) {
  g_syscalls = replacement;
}

ScopedFdSyscalls::~ScopedFdSyscalls() { g_syscalls = previous_; }

std::string system_error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r answers a pointer that need not be the buffer.
  const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
  // Building the returned string copies the text before the local buffer goes out of scope.
  return text;
}

// The descriptor is given up before close runs, so even after a failed close the destructor cannot
// close the same number again, which another open may have reused by then. On an empty holder this
// succeeds and does nothing.
Status UniqueFd::close_now() noexcept {
  if (fd_ < 0) return ok_status();
  // close is not retried on EINTR: on Linux the descriptor is gone either way.
  if (::close(release()) != 0 && errno != EINTR) return errno_error(errno);
  return ok_status();
}

Result<std::size_t> read_some(int fd, std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t got = g_syscalls.read(fd, buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return errno_error(errno);
  }
}

Result<std::size_t> read_full(int fd, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    auto got = read_some(fd, buffer.subspan(done));
    if (!got) return got.error();
    // An early end of file is no error: asking for 10 bytes of a 6-byte file answers 6, so callers
    // must compare the count.
    if (*got == 0) break;
    done += *got;
  }
  return done;
}

Result<std::size_t> pread_full(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    // Buffer and offset advance together: with offset 100 and 30 bytes done, the next call reads
    // at 130.
    const ssize_t got = g_syscalls.pread(fd, buffer.data() + done, buffer.size() - done,
                                         static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno_error(errno);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

int write_all_raw(int fd, const void* data, std::size_t size) noexcept {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t wrote = g_syscalls.write(fd, bytes, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing would loop for ever; a full disk reports itself this way too.
    if (wrote == 0) return ENOSPC;
    bytes += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return 0;
}

Status write_all(int fd, std::span<const std::uint8_t> data) {
  if (int error_number = write_all_raw(fd, data.data(), data.size())) return errno_error(error_number);
  return ok_status();
}

Status write_all(int fd, std::string_view text) {
  if (int error_number = write_all_raw(fd, text.data(), text.size())) return errno_error(error_number);
  return ok_status();
}

// After a failure part of the data may already be in the file, and the Error does not say how
// much.
Status pwrite_all(int fd, std::span<const std::uint8_t> data, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t wrote = g_syscalls.pwrite(fd, data.data() + done, data.size() - done,
                                            static_cast<off_t>(offset + done));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return errno_error(errno);
    }
    if (wrote == 0) return errno_error(ENOSPC);
    done += static_cast<std::size_t>(wrote);
  }
  return ok_status();
}

Result<UniqueFd> openat_fd(int dir_fd, const char* path, int flags, mode_t mode) {
  for (;;) {
    const int fd = g_syscalls.openat(dir_fd, path, flags | O_CLOEXEC, mode);
    if (fd >= 0) return UniqueFd(fd);
    if (errno != EINTR) return errno_error(errno);
  }
}

Result<UniqueFd> open_fd(const char* path, int flags, mode_t mode) {
  // AT_FDCWD makes a relative path start at the current working directory, as plain open does.
  return openat_fd(AT_FDCWD, path, flags, mode);
}

}  // namespace vellumark
