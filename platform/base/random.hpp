// Random bytes from the kernel's pool, for identifiers.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vellumark {

// Fills `bytes` from getrandom, retried when interrupted; on a kernel without it, from the
// C++ random device (the same pool through /dev/urandom).
void fill_random_bytes(std::span<std::uint8_t> bytes);

// A random version-4 UUID in its hyphenated 8-4-4-4-12 form, lower case.
std::string random_uuid();

}  // namespace vellumark
