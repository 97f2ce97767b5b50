// The one getrandom loop.
#include "platform/base/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace vellumark {

void fill_random_bytes(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      break;
    }
  }
  if (filled < bytes.size()) {
    std::random_device device;
    for (; filled < bytes.size(); ++filled) bytes[filled] = static_cast<std::uint8_t>(device());
  }
}

}  // namespace vellumark
