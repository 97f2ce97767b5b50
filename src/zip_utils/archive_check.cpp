// The check that a written archive is whole: names and sizes from its own central directory.
#include "src/zip_utils/archive_check.hpp"

#include <unordered_map>

#include <fmt/format.h>

#include "platform/zip/zip_reader.hpp"

namespace vellumark {

// Reopens the archive, indexes its listed entries by name, then looks up each walked entry in that
// index. A size mismatch ends the check at once, while missing names are counted to the end, so a
// mismatch is reported even when an earlier entry is missing.
Status check_archive_holds(const std::string& archive, const std::vector<WalkedEntry>& walked) {
  auto reader = ZipReader::open(archive);
  if (!reader) return make_error(fmt::format("the archive cannot be read back: {}", reader.error().message));
  std::unordered_map<std::string_view, const ZipEntryInfo*> listed;
  listed.reserve(reader->entry_count());
  for (std::size_t i = 0; i < reader->entry_count(); ++i) {
    const ZipEntryInfo& info = reader->entry(i);
    // Key and pointer refer to data reached through the reader, which must outlive the map. For a
    // duplicate name, emplace keeps the first entry.
    listed.emplace(info.name, &info);
  }
  std::size_t missing = 0;
  const WalkedEntry* first_missing = nullptr;
  for (const WalkedEntry& entry : walked) {
    auto found = listed.find(entry.name);
    if (found == listed.end()) {
      if (first_missing == nullptr) first_missing = &entry;
      ++missing;
      continue;
    }
    // A folder is known by its trailing slash; its size is not compared.
    const bool folder = !entry.name.empty() && entry.name.back() == '/';
    if (!folder && found->second->uncompressed_size != entry.size) {
      return make_error(fmt::format("the archive holds {} with {} bytes, but the file has {} bytes", entry.name,
                                    found->second->uncompressed_size, entry.size));
    }
  }
  if (first_missing != nullptr) {
    // With three missing, the message names the first and says 2 more.
    return make_error(missing == 1 ? fmt::format("the archive lacks {}", first_missing->name)
                                   : fmt::format("the archive lacks {} and {} more of the tree's entries",
                                                 first_missing->name, missing - 1));
  }
  return ok_status();
}

}  // namespace vellumark
