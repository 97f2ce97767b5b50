// File descriptors: one owner, and the one place that retries interrupted and short reads and writes.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "platform/base/result.hpp"

namespace vellumark {

// Owns one file descriptor; closes it when destroyed.
class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  int release() noexcept { return std::exchange(fd_, -1); }
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

  // Closes now and reports what close says: a written file can report a deferred write error
  // only here.
  Status close_now() noexcept;

 private:
  int fd_ = -1;
};

// The system calls behind the helpers below. Tests replace them to play interruptions and short
// transfers; everything else uses the real ones.
struct FdSyscalls {
  ssize_t (*read)(int fd, void* buffer, std::size_t size);
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  ssize_t (*pread)(int fd, void* buffer, std::size_t size, off_t offset);
  ssize_t (*pwrite)(int fd, const void* data, std::size_t size, off_t offset);
  int (*openat)(int dir_fd, const char* path, int flags, mode_t mode);
};

// The table in use. Swapped only by tests, before the threads that use it start.
const FdSyscalls& fd_syscalls() noexcept;

// Puts `replacement` in place for the lifetime of the guard.
class ScopedFdSyscalls {
 public:
  explicit ScopedFdSyscalls(const FdSyscalls& replacement) noexcept;
  ~ScopedFdSyscalls();
  ScopedFdSyscalls(const ScopedFdSyscalls&) = delete;
  ScopedFdSyscalls& operator=(const ScopedFdSyscalls&) = delete;

 private:
  FdSyscalls previous_;
};

// The system's description of `error_number` ("No such file or directory").
std::string system_error_text(int error_number);

// Reads what is there, up to the buffer's size; 0 at the end of the file.
Result<std::size_t> read_some(int fd, std::span<std::uint8_t> buffer);

// Reads until the buffer is full or the file ends; answers how much was read.
Result<std::size_t> read_full(int fd, std::span<std::uint8_t> buffer);
Result<std::size_t> pread_full(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset);

Status write_all(int fd, std::span<const std::uint8_t> data);
Status write_all(int fd, std::string_view text);
Status pwrite_all(int fd, std::span<const std::uint8_t> data, std::uint64_t offset);

// write_all for code that may not allocate (signal handlers): 0, or the errno of the failure.
int write_all_raw(int fd, const void* data, std::size_t size) noexcept;

// open and openat, retried when interrupted. O_CLOEXEC is always added.
Result<UniqueFd> open_fd(const char* path, int flags, mode_t mode = 0);
Result<UniqueFd> openat_fd(int dir_fd, const char* path, int flags, mode_t mode = 0);

}  // namespace vellumark
