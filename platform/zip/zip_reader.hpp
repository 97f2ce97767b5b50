// Reads zip archives: the central directory (with or without ZIP64 records) and each entry's
// data as a checked stream (stored, deflate, deflate64, bzip2, LZMA, Zstandard, XZ).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/fd.hpp"
#include "platform/base/result.hpp"

namespace vellumark {

namespace zip_detail {
class Decoder;
}

// One entry as its central-directory record describes it; sizes come from there alone.
struct ZipEntryInfo {
  // The name as UTF-8 where the archive tells how to read it (the UTF-8 flag, a Unicode Path
  // field) or its bytes are not UTF-8 (then code page 437); otherwise the stored bytes.
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;
  // Why the record cannot be used (a damaged ZIP64 field); empty for a sound record.
  std::string damage;

  // A stored name ending with '/' or '\' is a folder.
  bool is_folder() const;
};

// The decompressed data of one entry. Hands out exactly the declared size and then checks the
// CRC-32: data running past the size, stopping short of it or failing the check is an error.
class ZipEntryReader {
 public:
  ZipEntryReader(std::unique_ptr<zip_detail::Decoder> decoder, std::uint64_t size, std::uint32_t crc32);
  ZipEntryReader(ZipEntryReader&&) noexcept;
  ZipEntryReader& operator=(ZipEntryReader&&) noexcept;
  ZipEntryReader(const ZipEntryReader&) = delete;
  ZipEntryReader& operator=(const ZipEntryReader&) = delete;
  ~ZipEntryReader();

  // Between 1 and `capacity` bytes (at most 1 GiB), or 0 once the entry ended and checked out.
  Result<std::size_t> read(std::uint8_t* out, std::size_t capacity);

 private:
  std::unique_ptr<zip_detail::Decoder> decoder_;
  std::uint64_t expected_size_;
  std::uint32_t expected_crc_;
  std::uint64_t produced_ = 0;
  std::uint32_t crc_ = 0;
};

// Which file an open descriptor is, to tell it apart from every other path on the system.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class ZipReader {
 public:
  // Fails when the path is not a regular file or holds no sound central directory: records
  // that disagree with the end record's count or size, or entries that overlap.
  static Result<ZipReader> open(const std::string& path);
  // The same for a file already open for reading; `path` names it in messages.
  static Result<ZipReader> open_fd(UniqueFd fd, const std::string& path);

  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) noexcept;
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;
  ~ZipReader();

  std::size_t entry_count() const { return entries_.size(); }
  const ZipEntryInfo& entry(std::size_t index) const { return entries_.at(index); }
  // The archive file itself, so that unpacking never writes over it.
  const FileIdentity& identity() const { return identity_; }

  // Fails for an encrypted entry, an unknown method or a damaged header. Safe to call from
  // several threads at once; each reader is then used by one thread.
  Result<ZipEntryReader> open_entry(std::size_t index) const;

 private:
  ZipReader(UniqueFd fd, std::uint64_t size, std::vector<ZipEntryInfo> entries, std::vector<std::uint64_t> data_limits);

  UniqueFd fd_;
  std::uint64_t size_ = 0;
  std::vector<ZipEntryInfo> entries_;
  // Per entry, the offset its data must not pass: where the next entry or the directory begins.
  std::vector<std::uint64_t> data_limits_;
  FileIdentity identity_;
};

}  // namespace vellumark
