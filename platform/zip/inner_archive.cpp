// Decoding an inner archive into an unnamed memory file and reading its directory from there.
#include "platform/zip/inner_archive.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/base/fd.hpp"

namespace vellumark {

// Copies one decoded entry into an anonymous memory file, then opens that file as a zip archive.
// Folders and entries declared larger than `limit` are refused before anything is decoded.
Result<ZipReader> open_inner_archive(const ZipReader& outer, std::size_t index, std::uint64_t limit) {
  const ZipEntryInfo& info = outer.entry(index);
  if (info.is_folder()) return make_error("it is a folder");
  if (info.uncompressed_size > limit) {
    return make_error(std::to_string(info.uncompressed_size) + " bytes is more than the " + std::to_string(limit) +
                      " an archive inside an archive may hold");
  }
  auto entry = outer.open_entry(index);
  if (!entry) return entry.error();
  UniqueFd memory(::memfd_create("inner-archive", MFD_CLOEXEC));
  if (!memory.valid()) return make_error(system_error_text(errno));
  // One byte more than declared, up to 256 KiB, so an entry declared empty still gets a buffer
  // that is not empty.
  std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(info.uncompressed_size + 1, 256 * 1024));
  for (;;) {
    auto got = entry->read(buffer.data(), buffer.size());
    if (!got) return got.error();
    if (*got == 0) break;
    if (auto wrote = write_all(memory.get(), std::span<const std::uint8_t>(buffer.data(), *got)); !wrote) {
      return wrote.error();
    }
  }
  // The reader takes over the descriptor. It reads at explicit offsets, so the position left by
  // the writes needs no rewind.
  auto reader = ZipReader::open_fd(std::move(memory), info.name);
  if (!reader) return make_error("it is not a readable archive: " + reader.error().message);
  return reader;
}

}  // namespace vellumark
