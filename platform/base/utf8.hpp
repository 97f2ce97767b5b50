// UTF-8 well-formedness, for names that come from the file system or from archives and may
// hold any bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellumark {

// Length of the well-formed sequence starting at `at`, or 0 when the bytes there do not form
// one: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// The code point of the well-formed sequence starting at `at` and the sequence's length;
// length 0 (and code point 0) when the bytes there do not form one.
struct DecodedUtf8 {
  char32_t code_point = 0;
  std::size_t length = 0;
};
DecodedUtf8 decode_utf8_sequence(std::string_view text, std::size_t at);

bool is_valid_utf8(std::string_view text);

// Offset of the first byte that does not start a well-formed sequence; none for valid text.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

// The longest start of `text` of at most `max_bytes` bytes that cuts no well-formed sequence in
// two; a byte that starts no sequence counts as a character of its own.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// The text with each byte that is not part of a well-formed sequence replaced by U+FFFD.
std::string replace_invalid_utf8(std::string_view text);

// Appends the UTF-8 form of `code_point` (at most U+10FFFF, not a surrogate).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace vellumark
