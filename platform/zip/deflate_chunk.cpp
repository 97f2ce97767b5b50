// Piecewise raw deflate over zlib, one reusable compressor per thread.
#include "platform/zip/deflate_chunk.hpp"

#include <algorithm>
#include <limits>
#include <memory>

#include <string>
#include <zlib.h>

namespace vellumark {
namespace {

// Compresses data piece by piece so that the outputs, joined in order, form one raw deflate
// stream. Each call resets the thread's compressor, primes it with the bytes that precede the
// piece, and ends with a sync flush on a byte boundary, or with the final block for the last
// piece. The dictionary must be exactly what comes just before the piece, or its back-references
// decode wrongly. The checksum functions allow the same split: pieces are summed apart and then
// joined.
class DeflateStream {
 public:
  // Raw deflate (negative window bits): the zip entry carries no zlib header or trailer.
  explicit DeflateStream(int level)
      : level_(level), ready_(deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK) {}
  ~DeflateStream() noexcept {
    if (ready_) deflateEnd(&stream_);
  }
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;

  bool ready() const { return ready_; }
  int level() const { return level_; }
  z_stream& get() { return stream_; }

 private:
  z_stream stream_{};
  int level_;
  bool ready_;
};

DeflateStream* thread_stream(int level) {
  thread_local std::unique_ptr<DeflateStream> stream;
  // A reset keeps zlib's allocated memory, so a new compressor is made only for the first call,
  // another level or after a failed start. A change of level frees the old one, so earlier
  // pointers to it must not be kept.
  if (!stream || stream->level() != level || !stream->ready()) {
    stream = std::make_unique<DeflateStream>(level);
    if (!stream->ready()) return nullptr;
  } else if (deflateReset(&stream->get()) != Z_OK) {
    return nullptr;
  }
  return stream.get();
}

// Fresh megabyte buffers for every piece cost a page fault per page; each thread keeps one.
std::uint8_t* thread_scratch(std::size_t size) {
  thread_local std::unique_ptr<std::uint8_t[]> buffer;
  thread_local std::size_t capacity = 0;
  // Grows but never shrinks: after a request for 1 MiB, one for 300 KiB gets the same buffer. The
  // next call on this thread overwrites it, so results must be copied out first.
  if (size > capacity) {
    buffer = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    capacity = size;
  }
  return buffer.get();
}

// The thread's compressor, reset and primed with the tail of the dictionary, reading `data`.
Result<z_stream*> primed_stream(std::span<const std::uint8_t> dictionary, std::span<const std::uint8_t> data,
                                int level) {
  DeflateStream* holder = thread_stream(level);
  if (holder == nullptr) return make_error("cannot start the deflate compressor");
  z_stream& stream = holder->get();
  // The tail is kept because it lies nearest to the data, and deflate can only refer back a
  // limited distance.
  if (dictionary.size() > DEFLATE_WINDOW) dictionary = dictionary.subspan(dictionary.size() - DEFLATE_WINDOW);
  if (!dictionary.empty() &&
      deflateSetDictionary(&stream, dictionary.data(), static_cast<uInt>(dictionary.size())) != Z_OK) {
    return make_error("cannot set the deflate dictionary");
  }
  // zlib declares the field non-const but only reads through it. The caller's data must stay alive
  // until deflate has taken it, and its size must already be checked to fit uInt.
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  return &stream;
}

}  // namespace

Result<std::vector<std::uint8_t>> deflate_chunk(std::span<const std::uint8_t> dictionary,
                                                std::span<const std::uint8_t> data, bool last, int level) {
  // avail_in is a uInt, so a larger size would be cut by the cast and part of the data silently
  // dropped.
  if (data.size() > std::numeric_limits<uInt>::max()) return make_error("a compression piece is too large");
  auto primed = primed_stream(dictionary, data, level);
  if (!primed) return primed.error();
  z_stream& stream = **primed;
  // deflateBound is room for the whole result, plus the sync flush's empty stored block.
  const std::size_t room = deflateBound(&stream, static_cast<uLong>(data.size())) + 16;
  std::uint8_t* scratch = thread_scratch(room);
  std::vector<std::uint8_t> out;
  for (;;) {
    stream.next_out = scratch;
    stream.avail_out = static_cast<uInt>(room);
    const int code = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    // Appends just what this round wrote: with room for 1,000 bytes and 400 left unused, 600 are
    // copied.
    out.insert(out.end(), scratch, scratch + (room - stream.avail_out));
    if (code == Z_STREAM_END) break;
    // Z_BUF_ERROR is not fatal here; the next round offers the whole scratch buffer again.
    if (code != Z_OK && code != Z_BUF_ERROR) return make_error("deflate failed with code " + std::to_string(code));
    // A sync flush is complete once zlib leaves output room unused with all input taken.
    if (!last && stream.avail_in == 0 && stream.avail_out != 0) break;
  }
  return out;
}

Result<std::size_t> deflate_chunk_into(std::span<const std::uint8_t> dictionary, std::span<const std::uint8_t> data,
                                       bool last, int level, std::span<std::uint8_t> out) {
  if (data.size() > std::numeric_limits<uInt>::max() || out.size() > std::numeric_limits<uInt>::max()) {
    return make_error("a compression piece is too large");
  }
  // The output gets a single deflate call with no second round, so the room for the worst case
  // must be there from the start.
  if (out.size() < deflate_chunk_bound(data.size())) return make_error("no room for the compressed piece");
  auto primed = primed_stream(dictionary, data, level);
  if (!primed) return primed.error();
  z_stream& stream = **primed;
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int code = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
  // For a sync flush, a completely filled output counts as failure, since it cannot be told from a
  // flush that was cut off. The last piece needs Z_STREAM_END instead.
  const bool complete = last ? code == Z_STREAM_END : code == Z_OK && stream.avail_in == 0 && stream.avail_out != 0;
  if (!complete) return make_error("deflate failed with code " + std::to_string(code));
  return out.size() - stream.avail_out;
}

}  // namespace vellumark

namespace vellumark {

std::uint32_t crc32_of(std::span<const std::uint8_t> data) {
  // This call returns zlib's starting value, 0, which is also the result for empty data.
  uLong crc = crc32(0L, Z_NULL, 0);
  while (!data.empty()) {
    // zlib takes a uInt length, so with a 32-bit uInt 5 GiB goes in as 4 GiB less one byte, then
    // the rest.
    const std::size_t step = std::min<std::size_t>(data.size(), std::numeric_limits<uInt>::max());
    crc = crc32(crc, data.data(), static_cast<uInt>(step));
    data = data.subspan(step);
  }
  return static_cast<std::uint32_t>(crc);
}

// Gives the checksum of A followed by B without reading either again. Only B's length is needed:
// for pieces of 1,000 and 500 bytes pass 500. Order matters, so several pieces are joined from
// left to right.
std::uint32_t crc32_join(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t length_b) {
  return static_cast<std::uint32_t>(crc32_combine64(crc_a, crc_b, static_cast<z_off64_t>(length_b)));
}

}  // namespace vellumark
