// Feeds arbitrary bytes to the zip reader as an archive and reads every entry it offers.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/zip/zip_reader.hpp"

namespace {

// Past 4 MiB, so that bombs (entries inflating far beyond their size, entries sharing data)
// are read well beyond where a decoder's window and buffers wrap; the piece buffer is reused,
// so memory stays flat whatever an entry claims. The archive cap bounds the time per input.
constexpr std::size_t MAX_BYTES_PER_ENTRY = 16u << 20;
constexpr std::size_t MAX_BYTES_PER_ARCHIVE = 64u << 20;
constexpr std::size_t MAX_ENTRIES = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An in-memory file: the reader opens archives by path.
  static const int fd = memfd_create("zip-reader-fuzz", 0);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  auto reader = vellumark::ZipReader::open("/proc/self/fd/" + std::to_string(fd));
  if (!reader) return 0;
  std::vector<std::uint8_t> piece(64 * 1024);
  std::size_t archive_total = 0;
  for (std::size_t i = 0; i < reader->entry_count() && i < MAX_ENTRIES && archive_total < MAX_BYTES_PER_ARCHIVE; ++i) {
    (void)reader->entry(i).is_folder();
    auto entry = reader->open_entry(i);
    if (!entry) continue;
    std::size_t total = 0;
    while (total < MAX_BYTES_PER_ENTRY && archive_total < MAX_BYTES_PER_ARCHIVE) {
      auto got = entry->read(piece.data(), piece.size());
      if (!got || *got == 0) break;
      total += *got;
      archive_total += *got;
    }
  }
  return 0;
}
