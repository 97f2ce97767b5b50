// File content copying.
#include "src/copy_utils/file_content.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>

#include "platform/base/fd.hpp"

namespace vellumark {
namespace {

// Large enough that a big file takes few calls, small enough to stay below the kernel's cap.
constexpr std::size_t RANGE_CHUNK = std::size_t{1} << 30;
constexpr std::size_t BUFFER_SIZE = std::size_t{256} << 10;

// These errors mean the kernel cannot do the copy for this pair of files; nothing was written.
bool calls_for_fallback(int error) {
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP;
}

Status copy_by_buffer(int in_fd, int out_fd, std::vector<std::uint8_t>& buffer) {
  if (buffer.size() < BUFFER_SIZE) buffer.resize(BUFFER_SIZE);
  const std::span<std::uint8_t> room(buffer);
  for (;;) {
    auto got = read_some(in_fd, room);
    if (!got) return got.error();
    if (*got == 0) return ok_status();
    if (Status written = write_all(out_fd, std::span<const std::uint8_t>(room.first(*got))); !written) return written;
  }
}

}  // namespace

ssize_t system_copy_range(int in_fd, int out_fd, std::size_t length) {
  return ::copy_file_range(in_fd, nullptr, out_fd, nullptr, length, 0);
}

Status copy_file_content(int in_fd, int out_fd, std::vector<std::uint8_t>& buffer, std::uint64_t known_size,
                         CopyRangeCall copy_range) {
  std::uint64_t copied_total = 0;
  bool copied_any = false;
  for (;;) {
    const ssize_t copied = copy_range(in_fd, out_fd, RANGE_CHUNK);
    if (copied > 0) {
      copied_any = true;
      copied_total += static_cast<std::uint64_t>(copied);
      if (known_size > 0 && copied_total >= known_size) return ok_status();
      continue;
    }
    if (copied == 0) {
      // Files of pseudo file systems report a size of zero and yield nothing to copy_file_range
      // although read returns their content; for a truly empty file the read costs one call.
      return copied_any ? ok_status() : copy_by_buffer(in_fd, out_fd, buffer);
    }
    if (errno == EINTR) continue;
    if (calls_for_fallback(errno)) return copy_by_buffer(in_fd, out_fd, buffer);
    return make_error(system_error_text(errno));
  }
}

}  // namespace vellumark
