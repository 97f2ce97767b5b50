// One entry of a zip archive on disk, decoded: what a page reads of an archive whose entries
// are compressed in a way the page cannot inflate itself, without the archive crossing over.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace vellumark::shell {

// Pages read manifests, language files and skin lists this way; nothing larger is decoded.
inline constexpr std::uint64_t ARCHIVE_ENTRY_LIMIT = 8 * 1024 * 1024;

// The decoded data of the file entry named `entry_name` (the name as the archive's directory
// gives it, a "\" standing for a "/"); where a name repeats, the later entry, as unpacking
// leaves it. Fails for a missing or folder entry, one larger than `limit`, and one that does
// not decode to its declared size and CRC-32.
Result<std::vector<std::uint8_t>> read_archive_entry(const std::string& archive_path, std::string_view entry_name,
                                                     std::uint64_t limit = ARCHIVE_ENTRY_LIMIT);

// The same for the entry `entry_name` of the archive that is the entry `inner_name` of the
// archive at `archive_path` (an ".mcpack" inside an ".mcaddon"): the inner archive is decoded
// natively and never handed out. The texts of a missing, folder or oversized entry are the same.
Result<std::vector<std::uint8_t>> read_inner_archive_entry(const std::string& archive_path, std::string_view inner_name,
                                                           std::string_view entry_name,
                                                           std::uint64_t limit = ARCHIVE_ENTRY_LIMIT);

// The directory of that inner archive as UTF-8 JSON, in its order:
// [{"name": "/" form of the name, "size": declared size, "folder": bool}, ...].
Result<std::vector<std::uint8_t>> list_inner_archive(const std::string& archive_path, std::string_view inner_name);

// The lines of `text` (split at each "\n") that hold any of `keys`, each ending with "\n", in
// their order: what a page needs of a large language file is a few of its lines.
std::vector<std::uint8_t> lines_containing(std::span<const std::uint8_t> text, std::span<const std::string> keys);

}  // namespace vellumark::shell
