// Compresses a file as independent pieces of one raw deflate stream, so the pieces can be made
// on different threads and joined in order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/result.hpp"

namespace vellumark {

// Deflate's window: the most input before a piece that its matches can reach back into.
inline constexpr std::size_t DEFLATE_WINDOW = 32 * 1024;

// `dictionary` is the input just before `data` (at most DEFLATE_WINDOW bytes are used). Every
// piece but the last ends with a sync flush, on a byte boundary and with no final block, so the
// pieces concatenated in order are one stream; the last piece ends the stream. Each thread keeps
// one compressor of its own between calls.
Result<std::vector<std::uint8_t>> deflate_chunk(std::span<const std::uint8_t> dictionary,
                                                std::span<const std::uint8_t> data, bool last, int level);

// Room that deflate_chunk_into needs for `size` bytes of input: zlib's bound for the data plus
// the sync flush's empty stored block.
constexpr std::size_t deflate_chunk_bound(std::size_t size) {
  return size + (size >> 12) + (size >> 14) + (size >> 25) + 13 + 16;
}

// deflate_chunk into `out`, which holds at least deflate_chunk_bound(data.size()) bytes, in one
// call and with no allocation; answers how many bytes were written.
Result<std::size_t> deflate_chunk_into(std::span<const std::uint8_t> dictionary, std::span<const std::uint8_t> data,
                                       bool last, int level, std::span<std::uint8_t> out);

}  // namespace vellumark

namespace vellumark {

std::uint32_t crc32_of(std::span<const std::uint8_t> data);

// The CRC-32 of A followed by B, from the CRC-32 of each and the length of B.
std::uint32_t crc32_join(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t length_b);

}  // namespace vellumark
