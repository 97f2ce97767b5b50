// The default window icon: a rounded dark tile with a green "V".
#include "config/window_icon.hpp"

#include <cstdlib>

namespace vellumark {

std::array<std::uint8_t, 32 * 32 * 4> window_icon_rgba() {
  std::array<std::uint8_t, 32 * 32 * 4> pixels{};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      std::uint8_t* p = &pixels[(y * 32 + x) * 4];
      int dx = x < 4 ? 4 - x : (x > 27 ? x - 27 : 0);
      int dy = y < 4 ? 4 - y : (y > 27 ? y - 27 : 0);
      if (dx * dx + dy * dy > 16) {
        continue;  // transparent corner
      }
      // The two strokes of the V meet at the bottom centre.
      bool stroke = y >= 7 && y <= 25 && std::abs(std::abs(2 * x - 31) - (25 - y)) <= 3;
      p[0] = stroke ? 0x5c : 0x1b;
      p[1] = stroke ? 0xd6 : 0x1b;
      p[2] = stroke ? 0x5a : 0x1f;
      p[3] = 0xff;
    }
  }
  return pixels;
}

}  // namespace vellumark
