// Splitting one fuzz input into the parts a parser takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace vellumark::fuzzing {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The text before the first line feed, and the rest; all of it is the second part when there
// is no line feed, so that a seed made of one part still reaches the parser whole.
inline std::pair<std::string_view, std::string_view> split_first_line(std::string_view text) {
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return {std::string_view(), text};
  return {text.substr(0, end), text.substr(end + 1)};
}

}  // namespace vellumark::fuzzing
