// UTF-8 well-formedness, for names that come from the file system or from archives and may
// hold any bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellumark {

// Length of the well-formed sequence starting at `at`, or 0 when the bytes there do not form
// one: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 form of `code_point` (at most U+10FFFF, not a surrogate).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace vellumark
