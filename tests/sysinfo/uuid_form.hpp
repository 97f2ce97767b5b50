// The textual form of a version 4 UUID, checked by hand in the tests that expect one.
#pragma once

#include <cstddef>
#include <string_view>

namespace vellumark::testing_support {

// Hyphenated lower-case hex with the version 4 and variant bits.
inline bool is_v4_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return text[14] == '4' && std::string_view("89ab").find(text[19]) != std::string_view::npos;
}

}  // namespace vellumark::testing_support
