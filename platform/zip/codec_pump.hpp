// The loop shared by the decoders over streams in zlib's style (next_in, avail_in, next_out,
// avail_out): zlib, libbz2 and liblzma differ only in their field types and result codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/base/result.hpp"
#include "platform/zip/codec_decoder.hpp"

namespace vellumark::zip_detail {

inline constexpr const char* TRUNCATED_DATA = "the compressed data ends too early";
inline constexpr const char* STUCK_DATA = "the compressed data is damaged";

// Fills `out` from `stream`, pulling compressed pieces from `source` as the stream takes them.
// `step` runs the library once and answers true when the stream has ended, or the library's
// failure. A stream that makes no progress is truncated (input all read) or damaged.
template <typename Stream, typename Step>
Result<std::size_t> pump_stream(Stream& stream, EntrySource& source, bool& input_done, bool& ended,
                                std::uint8_t* out, std::size_t capacity, Step step) {
  using InPointer = std::remove_reference_t<decltype(stream.next_in)>;
  using OutPointer = std::remove_reference_t<decltype(stream.next_out)>;
  using InCount = std::remove_reference_t<decltype(stream.avail_in)>;
  using OutCount = std::remove_reference_t<decltype(stream.avail_out)>;
  if (ended) return std::size_t{0};
  stream.next_out = reinterpret_cast<OutPointer>(out);
  stream.avail_out = static_cast<OutCount>(capacity);
  for (;;) {
    if (stream.avail_in == 0 && !input_done) {
      auto piece = source.next();
      if (!piece) return piece.error();
      input_done = piece->empty();
      // The libraries only read through next_in, whatever constness their field declares.
      stream.next_in = reinterpret_cast<InPointer>(const_cast<std::uint8_t*>(piece->data()));
      stream.avail_in = static_cast<InCount>(piece->size());
    }
    const InCount in_before = stream.avail_in;
    const OutCount out_before = stream.avail_out;
    Result<bool> stepped = step();
    if (!stepped) return stepped.error();
    if (*stepped) {
      ended = true;
      break;
    }
    if (stream.avail_out == 0) break;
    if (stream.avail_in == in_before && stream.avail_out == out_before) {
      if (input_done) return make_error(TRUNCATED_DATA);
      if (stream.avail_in != 0) return make_error(STUCK_DATA);
    }
  }
  return capacity - stream.avail_out;
}

}  // namespace vellumark::zip_detail
