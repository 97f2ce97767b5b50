// The entry side of the reader: the local header, the decoder for the method, and the size and
// CRC-32 checks on what the decoder hands out.
#include <zlib.h>

#include <algorithm>
#include <array>

#include "platform/zip/codec_decoder.hpp"
#include "platform/zip/zip_reader.hpp"
#include "platform/zip/zip_reader_bytes.hpp"

namespace vellumark {
namespace {

using namespace zip_detail;

// The four signature bytes "PK\3\4" read as a little-endian number; the flag bits below are tested
// against the flags of the central-directory record, since the local header's own flags are not
// looked at.
constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr std::size_t LOCAL_SIZE = 30;
constexpr std::uint16_t FLAG_ENCRYPTED = 1u << 0;
constexpr std::uint16_t FLAG_END_MARKER = 1u << 1;
constexpr std::uint16_t FLAG_STRONG_ENCRYPTION = 1u << 6;

// Finds where the entry's compressed bytes begin. The central directory gives only the place of
// the local header, so that header has to be read for its two variable lengths. Its sizes and CRC
// are ignored in favour of those in `info`.
Result<std::uint64_t> data_offset(int fd, std::uint64_t file_size, std::uint64_t data_limit, const ZipEntryInfo& info) {
  // Comparing first and subtracting afterwards keeps a huge offset from wrapping around in the
  // unsigned arithmetic.
  if (info.local_header_offset > file_size || file_size - info.local_header_offset < LOCAL_SIZE) {
    return make_error("the local header lies outside the archive");
  }
  std::array<std::uint8_t, LOCAL_SIZE> header{};
  EntrySource source(fd, info.local_header_offset, LOCAL_SIZE);
  std::size_t have = 0;
  // One read may bring fewer bytes than asked for, so the header is gathered until all 30 are
  // there.
  while (have < header.size()) {
    auto got = source.read_into(header.data() + have, header.size() - have);
    if (!got) return got.error();
    if (*got == 0) return make_error("the local header is cut short");
    have += *got;
  }
  if (le32(header, 0) != LOCAL_SIGNATURE) return make_error("the local header is damaged");
  // Bytes 26 and 28 hold the lengths of the name and the extra field that follow the fixed part. A
  // header at 100 with an 8-byte name and a 4-byte extra field puts the data at 100 + 30 + 8 + 4 =
  // 142.
  const std::uint64_t offset = info.local_header_offset + LOCAL_SIZE + le16(header, 26) + le16(header, 28);
  if (offset > file_size || file_size - offset < info.compressed_size) {
    return make_error("the entry's data runs past the end of the archive");
  }
  // The sum cannot overflow here, because the check above has shown that it stays within the file
  // size.
  if (offset + info.compressed_size > data_limit) return make_error("the entry's data runs into the next entry");
  return offset;
}

}  // namespace

Result<ZipEntryReader> ZipReader::open_entry(std::size_t index) const {
  if (index >= entries_.size()) return make_error("no such entry");
  const ZipEntryInfo& info = entries_[index];
  if (!info.damage.empty()) return make_error(info.damage);
  if ((info.flags & (FLAG_ENCRYPTED | FLAG_STRONG_ENCRYPTION)) != 0) return make_error("the entry is encrypted");
  auto offset = data_offset(fd_.get(), size_, data_limits_[index], info);
  if (!offset) return offset.error();
  EntrySource source(fd_.get(), *offset, info.compressed_size);

  // Only a placeholder: each case that leaves the switch by `break` has replaced it.
  Result<std::unique_ptr<Decoder>> decoder = make_error("");
  switch (info.method) {
    case METHOD_STORED:
      // Stored data is not transformed, so differing sizes are refused before a byte is read.
      if (info.compressed_size != info.uncompressed_size) {
        return make_error("a stored entry's sizes disagree");
      }
      decoder = make_stored_decoder(std::move(source));
      break;
    case METHOD_DEFLATE: decoder = make_deflate_decoder(std::move(source)); break;
    case METHOD_DEFLATE64: decoder = make_deflate64_decoder(std::move(source)); break;
    case METHOD_BZIP2: decoder = make_bzip2_decoder(std::move(source)); break;
    case METHOD_LZMA:
      // LZMA also needs to know how its stream ends: by an end marker when the flag is set,
      // otherwise by the declared size.
      decoder = make_lzma_decoder(std::move(source), (info.flags & FLAG_END_MARKER) != 0, info.uncompressed_size);
      break;
    case METHOD_ZSTD:
    case METHOD_ZSTD_OLD: decoder = make_zstd_decoder(std::move(source)); break;
    case METHOD_XZ: decoder = make_xz_decoder(std::move(source)); break;
    default: return make_error("unsupported compression method " + std::to_string(info.method));
  }
  if (!decoder) return decoder.error();
  return ZipEntryReader(std::move(*decoder), info.uncompressed_size, info.crc32);
}

ZipEntryReader::ZipEntryReader(std::unique_ptr<Decoder> decoder, std::uint64_t size, std::uint32_t crc32)
    : decoder_(std::move(decoder)), expected_size_(size), expected_crc_(crc32) {}

ZipEntryReader::ZipEntryReader(ZipEntryReader&&) noexcept = default;
ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&&) noexcept = default;
ZipEntryReader::~ZipEntryReader() = default;

// A 10-byte entry read with a capacity of 4 gives 4, 4 and 2 bytes, then 0. The CRC is compared
// only in that last call, so a caller that stops after the tenth byte has not had the data
// checked.
Result<std::size_t> ZipEntryReader::read(std::uint8_t* out, std::size_t capacity) {
  capacity = std::min<std::size_t>(capacity, std::size_t{1} << 30);
  // Once the declared size is reached one more byte is asked for, only to learn whether the
  // data goes on; it is never handed out.
  std::uint8_t probe = 0;
  const std::uint64_t left = expected_size_ - produced_;
  std::uint8_t* target = left == 0 ? &probe : out;
  const std::size_t want = left == 0 ? 1 : static_cast<std::size_t>(std::min<std::uint64_t>(left, capacity));
  // This 0 comes without any end check; only a 0 for a non-zero capacity says that the entry is
  // complete.
  if (capacity == 0) return std::size_t{0};
  auto got = decoder_->read(target, want);
  if (!got) return got.error();
  if (*got > 0) {
    if (left == 0) return make_error("the entry's data runs past its declared size");
    produced_ += *got;
    crc_ = static_cast<std::uint32_t>(::crc32_z(crc_, out, *got));
    return *got;
  }
  // The decoder has no more data. Length is checked before the CRC so that a short stream gets the
  // more exact message; an empty entry arrives here on its first read and must declare a CRC of 0.
  if (produced_ != expected_size_) return make_error("the entry's data is shorter than its declared size");
  if (crc_ != expected_crc_) return make_error("the entry's CRC-32 does not match its data");
  return std::size_t{0};
}

}  // namespace vellumark
