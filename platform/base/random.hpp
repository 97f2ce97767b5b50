// Random bytes from the kernel's pool, for identifiers.
#pragma once

#include <cstdint>
#include <span>

namespace vellumark {

// Fills `bytes` from getrandom, retried when interrupted; on a kernel without it, from the
// C++ random device (the same pool through /dev/urandom).
void fill_random_bytes(std::span<std::uint8_t> bytes);

}  // namespace vellumark
