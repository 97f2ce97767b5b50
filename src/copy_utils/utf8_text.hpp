// UTF-8 checks for names read from the file system, which may hold any bytes.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/utf8.hpp"

namespace vellumark {

// The text with every byte that is not part of a well-formed sequence written as \xNN, for messages.
std::string escape_invalid_utf8(std::string_view text);

}  // namespace vellumark
