// File content copying.
#include "src/copy_utils/file_content.hpp"

#include <unistd.h>

#include <cerrno>

namespace vellumark {
namespace {

// Large enough that a big file takes few calls, small enough to stay below the kernel's cap.
constexpr std::size_t RANGE_CHUNK = std::size_t{1} << 30;
constexpr std::size_t BUFFER_SIZE = std::size_t{256} << 10;

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// These errors mean the kernel cannot do the copy for this pair of files; nothing was written.
bool calls_for_fallback(int error) {
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP;
}

std::error_code write_all(int out_fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(out_fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

std::error_code copy_by_buffer(int in_fd, int out_fd, std::vector<char>& buffer) {
  if (buffer.size() < BUFFER_SIZE) buffer.resize(BUFFER_SIZE);
  for (;;) {
    const ssize_t got = ::read(in_fd, buffer.data(), buffer.size());
    if (got == 0) return {};
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (auto error = write_all(out_fd, buffer.data(), static_cast<std::size_t>(got))) return error;
  }
}

}  // namespace

ssize_t system_copy_range(int in_fd, int out_fd, std::size_t length) {
  return ::copy_file_range(in_fd, nullptr, out_fd, nullptr, length, 0);
}

std::error_code copy_file_content(int in_fd, int out_fd, std::vector<char>& buffer, CopyRangeCall copy_range) {
  bool copied_any = false;
  for (;;) {
    const ssize_t copied = copy_range(in_fd, out_fd, RANGE_CHUNK);
    if (copied > 0) {
      copied_any = true;
      continue;
    }
    if (copied == 0) {
      // Files of pseudo file systems report a size of zero and yield nothing to copy_file_range
      // although read returns their content; for a truly empty file the read costs one call.
      return copied_any ? std::error_code{} : copy_by_buffer(in_fd, out_fd, buffer);
    }
    if (errno == EINTR) continue;
    if (calls_for_fallback(errno)) return copy_by_buffer(in_fd, out_fd, buffer);
    return last_error();
  }
}

}  // namespace vellumark
