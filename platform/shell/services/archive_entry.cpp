// Decoding one named entry of an archive for a page.
#include "platform/shell/services/archive_entry.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/zip/zip_reader.hpp"

namespace vellumark::shell {
namespace {

std::string with_forward_slashes(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_archive_entry(const std::string& archive_path, std::string_view entry_name,
                                                     std::uint64_t limit) {
  auto reader = ZipReader::open(archive_path);
  if (!reader) return reader.error();
  const std::string wanted = with_forward_slashes(entry_name);
  std::size_t found = reader->entry_count();
  for (std::size_t index = reader->entry_count(); index-- > 0;) {
    if (with_forward_slashes(reader->entry(index).name) == wanted) {
      found = index;
      break;
    }
  }
  if (found == reader->entry_count()) return make_error(fmt::format("{} is not in the archive", entry_name));
  const ZipEntryInfo& info = reader->entry(found);
  if (info.is_folder()) return make_error(fmt::format("{} is a folder", entry_name));
  if (info.uncompressed_size > limit) {
    return make_error(fmt::format("cannot read {}: {} bytes is more than {}", entry_name, info.uncompressed_size, limit));
  }
  auto entry = reader->open_entry(found);
  if (!entry) return make_error(fmt::format("cannot read {}: {}", entry_name, entry.error().message));
  // The reader hands out exactly the declared size, so the buffer never grows past the limit.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.uncompressed_size));
  std::size_t filled = 0;
  for (;;) {
    std::uint8_t probe = 0;
    const bool full = filled == bytes.size();
    auto got = full ? entry->read(&probe, 1) : entry->read(bytes.data() + filled, bytes.size() - filled);
    if (!got) return make_error(fmt::format("cannot read {}: {}", entry_name, got.error().message));
    if (*got == 0) break;
    if (full) return make_error(fmt::format("cannot read {}: it holds more than its declared size", entry_name));
    filled += *got;
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace vellumark::shell
