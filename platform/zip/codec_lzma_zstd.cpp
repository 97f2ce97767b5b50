// LZMA and XZ through liblzma, Zstandard through libzstd's streaming decoder.
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <string>

#include "platform/zip/codec_decoder.hpp"
#include "platform/zip/codec_pump.hpp"

namespace vellumark::zip_detail {
namespace {

// Drives one liblzma decoder; `prefix` is fed before the entry's own bytes.
class LzmaDecoder final : public Decoder {
 public:
  explicit LzmaDecoder(EntrySource source) : source_(std::move(source)) {}
  // lzma_end accepts a stream that still has its LZMA_STREAM_INIT value, so no flag is needed for
  // a decoder that failed to start.
  ~LzmaDecoder() override { lzma_end(&stream_); }

  lzma_stream* stream() { return &stream_; }

  // Copies the prefix because the stream keeps a pointer to it after the caller's array is gone.
  // Call it before the first read: pump_stream asks the source for bytes only when avail_in is 0,
  // so the prefix is used up first.
  void feed_first(std::span<const std::uint8_t> prefix) {
    prefix_.assign(prefix.begin(), prefix.end());
    stream_.next_in = prefix_.data();
    stream_.avail_in = prefix_.size();
  }

  Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
    return pump_stream(stream_, source_, input_done_, ended_, out, capacity, [this]() -> Result<bool> {
      const lzma_ret code = lzma_code(&stream_, LZMA_RUN);
      if (code == LZMA_STREAM_END) return true;
      if (code == LZMA_MEMLIMIT_ERROR) return make_error("the entry's decoder asks for too much memory");
      // LZMA_BUF_ERROR only reports a call without progress; pump_stream decides whether that
      // means more input is needed or the data is bad.
      if (code != LZMA_OK && code != LZMA_BUF_ERROR) return make_error("damaged LZMA or XZ data");
      return false;
    });
  }


 private:
  EntrySource source_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  std::vector<std::uint8_t> prefix_;
  // Both flags carry over from one read to the next; pump_stream updates them by reference.
  bool input_done_ = false;
  bool ended_ = false;
};

// Has its own loop because libzstd tracks positions in buffer structs instead of next_in and
// avail_in. An entry may hold several frames in a row, so a finished frame ends the stream only
// when the input is used up too.
class ZstdDecoder final : public Decoder {
 public:
  explicit ZstdDecoder(EntrySource source) : source_(std::move(source)), stream_(ZSTD_createDStream()) {}
  ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }

  Status init() {
    if (stream_ == nullptr) return make_error("cannot start the Zstandard decoder");
    // 2^27 bytes is libzstd's own default bound; stated here so a library default cannot widen it.
    ZSTD_DCtx_setParameter(stream_, ZSTD_d_windowLogMax, 27);
    return ok_status();
  }

  Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
    if (ended_) return std::size_t{0};
    ZSTD_outBuffer output{out, capacity, 0};
    for (;;) {
      // The piece lies in the source's own buffer, which next() overwrites, so it must be fully
      // consumed before the next one is fetched.
      if (input_.pos == input_.size && !input_done_) {
        auto piece = source_.next();
        if (!piece) return piece.error();
        input_done_ = piece->empty();
        input_ = ZSTD_inBuffer{piece->data(), piece->size(), 0};
      }
      // Tested before decompressing: another call with no input would wait for a new frame, and
      // the finished entry would look truncated.
      if (input_done_ && input_.pos == input_.size && frame_complete_) {
        ended_ = true;
        break;
      }
      const std::size_t in_before = input_.pos;
      const std::size_t out_before = output.pos;
      const std::size_t code = ZSTD_decompressStream(stream_, &output, &input_);
      if (ZSTD_isError(code)) {
        return make_error(std::string("damaged Zstandard data: ") + ZSTD_getErrorName(code));
      }
      // Zero means that a frame is fully decoded and flushed; other values that are not errors
      // mean more is to come.
      frame_complete_ = code == 0;
      if (output.pos == output.size) break;
      // No progress with the piece used up and the source not yet at its end is normal, and the
      // loop fetches more.
      if (input_.pos == in_before && output.pos == out_before) {
        if (input_done_ && !frame_complete_) return make_error(TRUNCATED_DATA);
        if (input_.pos != input_.size) return make_error(STUCK_DATA);
      }
    }
    return output.pos;
  }

 private:
  EntrySource source_;
  ZSTD_DStream* stream_;
  ZSTD_inBuffer input_{nullptr, 0, 0};
  bool input_done_ = false;
  bool frame_complete_ = false;
  bool ended_ = false;
};

}  // namespace

Result<std::unique_ptr<Decoder>> make_lzma_decoder(EntrySource source, bool end_marker,
                                                   std::uint64_t uncompressed_size) {
  // The zip form: version (2 bytes), size of the properties (2 bytes), the properties.
  std::array<std::uint8_t, 9> header{};
  std::size_t have = 0;
  // A read comes back short only when the entry is nearly used up: with 6 compressed bytes the
  // first read gives 6, the second 0, and the header is refused.
  while (have < header.size()) {
    auto got = source.read_into(header.data() + have, header.size() - have);
    if (!got) return got.error();
    if (*got == 0) return make_error("the LZMA header is cut short");
    have += *got;
  }
  // The size is little-endian and must be 5: one byte of packed settings and four of dictionary
  // size.
  if (header[2] != 5 || header[3] != 0) return make_error("the LZMA header has an unknown properties size");
  // Little-endian too: bytes 00 00 01 00 give 65536. The last byte is widened first so that its
  // shift cannot reach the sign bit of an int.
  std::uint32_t dictionary = header[5] | (header[6] << 8) | (header[7] << 16) | (std::uint32_t(header[8]) << 24);
  // No match reaches further back than the entry is long, so a larger dictionary is never
  // needed; capping it keeps a hostile header from claiming gigabytes.
  dictionary = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(dictionary, std::max<std::uint64_t>(uncompressed_size, 4096)));
  // Rebuilt as a .lzma header: properties, dictionary size, uncompressed size (all ones when
  // the stream says its end by a marker).
  std::array<std::uint8_t, 13> alone{};
  alone[0] = header[4];
  // Written low byte first. A header claiming 64 MiB for a 10,000-byte entry is capped to 10,000
  // and stored as 10 27 00 00; an entry of 100 bytes gets the floor of 4096.
  for (int i = 0; i < 4; ++i) alone[1 + i] = static_cast<std::uint8_t>(dictionary >> (8 * i));
  const std::uint64_t size_field = end_marker ? ~std::uint64_t{0} : uncompressed_size;
  for (int i = 0; i < 8; ++i) alone[5 + i] = static_cast<std::uint8_t>(size_field >> (8 * i));

  // The source moves on with its offset just past the nine header bytes, so its next piece starts
  // with the compressed payload.
  auto decoder = std::make_unique<LzmaDecoder>(std::move(source));
  if (lzma_alone_decoder(decoder->stream(), DECODER_MEMORY_LIMIT) != LZMA_OK) {
    return make_error("cannot start the LZMA decoder");
  }
  decoder->feed_first(alone);
  return std::unique_ptr<Decoder>(std::move(decoder));
}

Result<std::unique_ptr<Decoder>> make_xz_decoder(EntrySource source) {
  auto decoder = std::make_unique<LzmaDecoder>(std::move(source));
  // The XZ container describes its own filters and sizes, so no header is rebuilt. The memory
  // limit is applied when those headers are decoded, which makes an excessive demand surface in
  // read() and not here.
  if (lzma_stream_decoder(decoder->stream(), DECODER_MEMORY_LIMIT, 0) != LZMA_OK) {
    return make_error("cannot start the XZ decoder");
  }
  return std::unique_ptr<Decoder>(std::move(decoder));
}

Result<std::unique_ptr<Decoder>> make_zstd_decoder(EntrySource source) {
  auto decoder = std::make_unique<ZstdDecoder>(std::move(source));
  if (auto started = decoder->init(); !started) return started.error();
  return std::unique_ptr<Decoder>(std::move(decoder));
}

}  // namespace vellumark::zip_detail
