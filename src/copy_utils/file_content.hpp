// Copies the bytes of one open file into another, in the kernel where it can.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/result.hpp"

namespace vellumark {

// Same contract as copy_file_range(2) with both offsets taken from the descriptors.
using CopyRangeCall = ssize_t (*)(int in_fd, int out_fd, std::size_t length);

ssize_t system_copy_range(int in_fd, int out_fd, std::size_t length);

// Copies from the current offset of `in_fd` to its end, appending at the offset of `out_fd`.
// Falls back to read and write when the kernel cannot copy between the two files; `buffer`
// is grown on first need and kept for later calls. `known_size`, the size the file had when it
// was opened (0 when not known), spares the call that would only find the end.
// Errors carry the system's description of the failure.
Status copy_file_content(int in_fd, int out_fd, std::vector<std::uint8_t>& buffer, std::uint64_t known_size = 0,
                         CopyRangeCall copy_range = system_copy_range);

}  // namespace vellumark
