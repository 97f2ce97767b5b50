// The one getrandom loop, and the random UUIDs made from it.
#include "platform/base/random.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <random>

namespace vellumark {

// Draws bytes from the kernel until the span is full, counting what has arrived so that a short or
// interrupted call resumes where it stopped. random_uuid takes sixteen such bytes, overwrites six
// bits and writes them as hex.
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

std::string random_uuid() {
  std::array<std::uint8_t, 16> bytes{};
  fill_random_bytes(bytes);
  // The high half of byte 6 becomes the version, 4, and the top two bits of byte 8 the variant,
  // binary 10: 0xff turns into 0x4f and 0xbf.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (at == 4 || at == 6 || at == 8 || at == 10) text += '-';
    text += digits[bytes[at] >> 4];
    text += digits[bytes[at] & 0x0f];
  }
  return text;
}

}  // namespace vellumark
