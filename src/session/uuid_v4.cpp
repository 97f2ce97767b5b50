// Random version 4 UUIDs.
#include "src/session/uuid_v4.hpp"

#include <array>
#include <cstdint>

#include "platform/base/random.hpp"

namespace vellumark {

std::string new_uuid_v4() {
  std::array<std::uint8_t, 16> bytes{};
  fill_random_bytes(bytes);
  // The high four bits become the version, 4, and the low four stay random: 0xab becomes 0x4b.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  // The top two bits become binary 10, the variant, so this byte's first digit is 8, 9, a or b:
  // 0xff becomes 0xbf.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      text += '-';
    }
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0f];
  }
  return text;
}

}  // namespace vellumark
