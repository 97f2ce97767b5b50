// Writes a zip archive entry by entry into an open file: classic records only (no large-file
// records), deflated files and stored folders, Unix modes, one time stamp for every entry.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/fd.hpp"
#include "platform/base/result.hpp"

namespace vellumark {

// The DOS date and time fields of a zip record (two-second resolution).
struct DosStamp {
  std::uint16_t time = 0;
  std::uint16_t date = (1 << 5) | 1;  // 1980-01-01 00:00:00
  friend bool operator==(DosStamp, DosStamp) = default;
};

// The instant in UTC; one outside 1980..2107, which the fields cannot hold, gives 1980-01-01 00:00:00.
DosStamp dos_stamp(std::chrono::system_clock::time_point instant);

struct ZipWriteOptions {
  DosStamp stamp;
  std::uint32_t file_mode = 0100644;
  std::uint32_t folder_mode = 040755;
};

// What the classic records can describe. Tests narrow them to reach the edges cheaply.
struct ZipLimits {
  // The last offset at which a record may begin; 0xFFFFFFFF itself means "see the large-file
  // record" to readers.
  std::uint64_t max_offset = 0xFFFFFFFEu;
  std::uint64_t max_entry_size = 0xFFFFFFFFu;
  std::uint32_t max_entries = 0xFFFFu;
};

// Owns the file descriptor it is given. The file must be empty and seekable: each file entry's
// local header is patched with its CRC and sizes once its data has been written.
class ZipWriter {
 public:
  ZipWriter(int fd, ZipWriteOptions options, ZipLimits limits = {});
  ~ZipWriter() noexcept;  // finishes the archive when finish() was not called
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  const ZipLimits& limits() const { return limits_; }

  // `name` is the entry name with its trailing "/".
  Status add_folder(std::string_view name);

  // A deflated file entry: begin, its compressed data in any number of pieces, end.
  // After a failure of any of the three the entry must be abandoned.
  Status begin_file(std::string_view name);
  Status write_file_data(std::span<const std::uint8_t> compressed);
  Status end_file(std::uint32_t crc, std::uint64_t size);
  // Takes the entry in progress back out of the file, leaving the archive as it was before it.
  void abandon_file() noexcept;

  // Writes the central directory and the end record, then closes the file. Only the first call
  // does anything; its answer is repeated.
  Status finish();

 private:
  struct CentralRecord {
    std::string name;
    std::uint16_t method;
    std::uint16_t flags;
    std::uint32_t crc;
    std::uint32_t compressed_size;
    std::uint32_t size;
    std::uint32_t external_attributes;
    std::uint32_t offset;
  };

  Status check_room_for_entry(std::string_view name) const;
  Status append_local_header(const CentralRecord& record);
  Status append(std::span<const std::uint8_t> bytes);
  Status patch(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  Status flush();
  void truncate_to(std::uint64_t offset) noexcept;

  UniqueFd fd_;
  ZipWriteOptions options_;
  ZipLimits limits_;
  std::vector<CentralRecord> records_;
  std::vector<std::uint8_t> buffer_;  // bytes from buffer_offset_ not yet in the file
  std::uint64_t buffer_offset_ = 0;
  std::uint64_t end_ = 0;  // logical size of the archive so far
  bool in_file_ = false;
  std::uint64_t file_compressed_ = 0;
  bool finished_ = false;
  Status finish_status_ = ok_status();
};

}  // namespace vellumark
