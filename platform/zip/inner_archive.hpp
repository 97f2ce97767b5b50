// An entry that is an archive itself (the ".mcpack" files of an ".mcaddon"), read as an archive
// of its own without ever being written where the creator's files are.
#pragma once

#include <cstdint>

#include "platform/base/result.hpp"
#include "platform/zip/zip_reader.hpp"

namespace vellumark {

// A pack archive is far smaller; the bound keeps a hostile declared size from taking the memory.
inline constexpr std::uint64_t INNER_ARCHIVE_LIMIT = std::uint64_t{2} << 30;

// The entry `index` of `outer`, decoded (with the reader's size and CRC-32 checks) into an
// unnamed file in memory, and opened as an archive. The error says why, without the entry's name.
Result<ZipReader> open_inner_archive(const ZipReader& outer, std::size_t index,
                                     std::uint64_t limit = INNER_ARCHIVE_LIMIT);

}  // namespace vellumark
