// The default window icon, drawn in code so that no image file needs decoding at start.
#pragma once

#include <array>
#include <cstdint>

namespace vellumark {

// 32 by 32 pixels, RGBA, rows top to bottom.
std::array<std::uint8_t, 32 * 32 * 4> window_icon_rgba();

}  // namespace vellumark
