// Random version 4 UUIDs from the kernel's random source.
#pragma once

#include <string>

namespace vellumark {

// The hyphenated lower-case form, 36 characters.
std::string new_uuid_v4();

}  // namespace vellumark
