// Deflate through zlib's raw inflate and bzip2 through libbz2.
#include <bzlib.h>
#include <zlib.h>

#include "platform/zip/codec_decoder.hpp"

namespace vellumark::zip_detail {
namespace {

const char* const TRUNCATED = "the compressed data ends too early";
const char* const STUCK = "the compressed data is damaged";

class DeflateDecoder final : public Decoder {
 public:
  explicit DeflateDecoder(EntrySource source) : source_(std::move(source)) {}
  ~DeflateDecoder() override {
    if (initialised_) inflateEnd(&stream_);
  }

  Status init() {
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) {
      return make_error("cannot start the deflate decoder");
    }
    initialised_ = true;
    return ok_status();
  }

  Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
    if (ended_) return std::size_t{0};
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(capacity);
    for (;;) {
      if (stream_.avail_in == 0 && !input_done_) {
        auto piece = source_.next();
        if (!piece) return piece.error();
        input_done_ = piece->empty();
        stream_.next_in = const_cast<Bytef*>(piece->data());
        stream_.avail_in = static_cast<uInt>(piece->size());
      }
      const uInt in_before = stream_.avail_in;
      const uInt out_before = stream_.avail_out;
      const int code = inflate(&stream_, Z_NO_FLUSH);
      if (code == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      if (code != Z_OK && code != Z_BUF_ERROR) {
        return make_error(std::string("damaged deflate data: ") + (stream_.msg ? stream_.msg : "unknown"));
      }
      if (stream_.avail_out == 0) break;
      if (stream_.avail_in == in_before && stream_.avail_out == out_before) {
        if (input_done_) return make_error(TRUNCATED);
        if (stream_.avail_in != 0) return make_error(STUCK);
      }
    }
    return capacity - stream_.avail_out;
  }

 private:
  EntrySource source_;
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
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) {
      return make_error("cannot start the bzip2 decoder");
    }
    initialised_ = true;
    return ok_status();
  }

  Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
    if (ended_) return std::size_t{0};
    stream_.next_out = reinterpret_cast<char*>(out);
    stream_.avail_out = static_cast<unsigned>(capacity);
    for (;;) {
      if (stream_.avail_in == 0 && !input_done_) {
        auto piece = source_.next();
        if (!piece) return piece.error();
        input_done_ = piece->empty();
        stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(piece->data()));
        stream_.avail_in = static_cast<unsigned>(piece->size());
      }
      const unsigned in_before = stream_.avail_in;
      const unsigned out_before = stream_.avail_out;
      const int code = BZ2_bzDecompress(&stream_);
      if (code == BZ_STREAM_END) {
        ended_ = true;
        break;
      }
      if (code != BZ_OK) {
        return make_error("damaged bzip2 data");
      }
      if (stream_.avail_out == 0) break;
      if (stream_.avail_in == in_before && stream_.avail_out == out_before) {
        if (input_done_) return make_error(TRUNCATED);
        if (stream_.avail_in != 0) return make_error(STUCK);
      }
    }
    return capacity - stream_.avail_out;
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
