// Deflate through zlib's raw inflate and bzip2 through libbz2.
#include <bzlib.h>
#include <zlib.h>

#include <string>

#include "platform/zip/codec_decoder.hpp"
#include "platform/zip/codec_pump.hpp"

namespace vellumark::zip_detail {
namespace {

// Wraps zlib and libbz2 as pull decoders. A factory places the decoder on the heap and runs
// init(), and only a started decoder is handed out. Each read() then lets pump_stream move the
// data, while a small lambda runs the library once and sorts its result code into ended, failed or
// go on.
class DeflateDecoder final : public Decoder {
 public:
  explicit DeflateDecoder(EntrySource source) : source_(std::move(source)) {}
  ~DeflateDecoder() override {
    if (initialised_) inflateEnd(&stream_);
  }

  Status init() {
    // Negative window bits select raw deflate, without a zlib header or checksum trailer.
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) {
      return make_error("cannot start the deflate decoder");
    }
    initialised_ = true;
    return ok_status();
  }

  Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
    return pump_stream(stream_, source_, input_done_, ended_, out, capacity, [this]() -> Result<bool> {
      const int code = inflate(&stream_, Z_NO_FLUSH);
      if (code == Z_STREAM_END) return true;
      // Z_BUF_ERROR means no progress was possible, which pump_stream judges from the counters.
      if (code != Z_OK && code != Z_BUF_ERROR) {
        return make_error(std::string("damaged deflate data: ") + (stream_.msg ? stream_.msg : "unknown"));
      }
      return false;
    });
  }


 private:
  EntrySource source_;
  // Zeroed so that zlib uses its default allocators. Its state points back to this struct, so the
  // decoder must not change address after init().
  z_stream stream_{};
  bool initialised_ = false;
  bool input_done_ = false;
  bool ended_ = false;
};

class Bzip2Decoder final : public Decoder {
 public:
  explicit Bzip2Decoder(EntrySource source) : source_(std::move(source)) {}
  ~Bzip2Decoder() override {
    if (initialised_) BZ2_bzDecompressEnd(&stream_);
  }

  Status init() {
    // The zeros ask for no log output and for the faster algorithm, which uses more memory.
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) {
      return make_error("cannot start the bzip2 decoder");
    }
    initialised_ = true;
    return ok_status();
  }

  Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
    return pump_stream(stream_, source_, input_done_, ended_, out, capacity, [this]() -> Result<bool> {
      const int code = BZ2_bzDecompress(&stream_);
      if (code == BZ_STREAM_END) return true;
      // libbz2 answers BZ_OK even when starved of input, so truncation shows only as unchanged
      // counters in pump_stream.
      if (code != BZ_OK) return make_error("damaged bzip2 data");
      return false;
    });
  }


 private:
  EntrySource source_;
  bz_stream stream_{};
  bool initialised_ = false;
  bool input_done_ = false;
  bool ended_ = false;
};

}  // namespace

Result<std::unique_ptr<Decoder>> make_deflate_decoder(EntrySource source) {
  auto decoder = std::make_unique<DeflateDecoder>(std::move(source));
  if (auto started = decoder->init(); !started) return started.error();
  return std::unique_ptr<Decoder>(std::move(decoder));
}

Result<std::unique_ptr<Decoder>> make_bzip2_decoder(EntrySource source) {
  auto decoder = std::make_unique<Bzip2Decoder>(std::move(source));
  if (auto started = decoder->init(); !started) return started.error();
  return std::unique_ptr<Decoder>(std::move(decoder));
}

}  // namespace vellumark::zip_detail
