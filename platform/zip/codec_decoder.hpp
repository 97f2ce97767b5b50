// The decoders behind the zip reader: each pulls an entry's compressed bytes from the archive
// and hands out the decompressed bytes in pieces of the caller's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/base/result.hpp"

namespace vellumark::zip_detail {

// The compressed bytes of one entry. Reads with pread, so sources of one archive may be used
// on different threads at once; the descriptor belongs to the archive and outlives the source.
class EntrySource {
 public:
  EntrySource(int fd, std::uint64_t offset, std::uint64_t size);

  // The next piece of the compressed bytes; empty once they are all read.
  Result<std::span<const std::uint8_t>> next();
  // Reads up to `capacity` bytes straight into `out`; 0 once they are all read.
  Result<std::size_t> read_into(std::uint8_t* out, std::size_t capacity);
  std::uint64_t remaining() const { return remaining_; }

 private:
  int fd_;
  std::uint64_t offset_;
  std::uint64_t remaining_;
  // Left uninitialised: it is always filled by a read before any byte of it is used.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t buffer_size_ = 0;
};

class Decoder {
 public:
  Decoder() = default;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  virtual ~Decoder() = default;

  // Writes between 1 and `capacity` bytes into `out`, or 0 when the stream has ended.
  // A stream that stops before its end is an error, never a quiet end.
  virtual Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) = 0;
};

// Entry compression methods this reader decodes.
inline constexpr std::uint16_t METHOD_STORED = 0;
inline constexpr std::uint16_t METHOD_DEFLATE = 8;
inline constexpr std::uint16_t METHOD_DEFLATE64 = 9;
inline constexpr std::uint16_t METHOD_BZIP2 = 12;
inline constexpr std::uint16_t METHOD_LZMA = 14;
inline constexpr std::uint16_t METHOD_ZSTD_OLD = 20;
inline constexpr std::uint16_t METHOD_ZSTD = 93;
inline constexpr std::uint16_t METHOD_XZ = 95;

// Decoders of liblzma and libzstd may ask for this much memory at most; a header that wants
// more is refused rather than honoured.
inline constexpr std::uint64_t DECODER_MEMORY_LIMIT = 256ull << 20;

std::unique_ptr<Decoder> make_stored_decoder(EntrySource source);
Result<std::unique_ptr<Decoder>> make_deflate_decoder(EntrySource source);
std::unique_ptr<Decoder> make_deflate64_decoder(EntrySource source);
Result<std::unique_ptr<Decoder>> make_bzip2_decoder(EntrySource source);
// `end_marker` is general-purpose flag bit 1: the stream ends with an end-of-payload marker.
Result<std::unique_ptr<Decoder>> make_lzma_decoder(EntrySource source, bool end_marker,
                                                   std::uint64_t uncompressed_size);
Result<std::unique_ptr<Decoder>> make_xz_decoder(EntrySource source);
Result<std::unique_ptr<Decoder>> make_zstd_decoder(EntrySource source);

}  // namespace vellumark::zip_detail
