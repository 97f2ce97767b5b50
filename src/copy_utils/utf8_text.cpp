// UTF-8 escaping for messages.
#include "src/copy_utils/utf8_text.hpp"

#include <fmt/format.h>

namespace vellumark {

// Copies whole well-formed sequences and, where none begins, escapes one byte and tries again at
// the next, so the readable text around a stray byte survives.
std::string escape_invalid_utf8(std::string_view text) {
  std::string escaped;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) {
      escaped += fmt::format("\\x{:02X}", static_cast<unsigned char>(text[at]));
      ++at;
    } else {
      escaped.append(text.substr(at, length));
      at += length;
    }
  }
  return escaped;
}

}  // namespace vellumark
