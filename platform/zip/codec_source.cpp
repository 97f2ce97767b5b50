// Reading an entry's compressed bytes, and the stored method that hands them out as they are.
#include <algorithm>
#include <string>

#include "platform/base/fd.hpp"
#include "platform/zip/codec_decoder.hpp"

namespace vellumark::zip_detail {
namespace {

// Reads an entry's compressed bytes at explicit file offsets. next() lends pieces of an internal
// buffer to the decoders that feed a library, while read_into() fills the caller's memory
// directly, which is all a stored entry needs. Both advance the same offset and remaining count,
// so a header can be taken with one and the payload with the other.
constexpr std::size_t SOURCE_PIECE = 256 * 1024;

// The file was measured when the archive was opened; ending early means it shrank since.
Result<std::size_t> pread_exact(int fd, std::uint8_t* out, std::size_t count, std::uint64_t offset) {
  auto got = pread_full(fd, std::span<std::uint8_t>(out, count), offset);
  if (!got) return make_error("cannot read the archive: " + got.error().message);
  if (*got < count) return make_error("the archive ends inside the entry's data");
  return *got;
}

class StoredDecoder final : public Decoder {
 public:
  explicit StoredDecoder(EntrySource source) : source_(std::move(source)) {}
  Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
    return source_.read_into(out, capacity);
  }

 private:
  EntrySource source_;
};

}  // namespace

EntrySource::EntrySource(int fd, std::uint64_t offset, std::uint64_t size)
    : fd_(fd), offset_(offset), remaining_(size) {}

// The returned span points into buffer_ and holds only until the next call, which overwrites it.
Result<std::span<const std::uint8_t>> EntrySource::next() {
  if (remaining_ == 0) {
    return std::span<const std::uint8_t>{};
  }
  if (!buffer_) {
    // Sized once, by the first call: a 10 KiB entry gets 10 KiB, while one of 600 KiB is read as
    // 256, 256 and 88 KiB.
    buffer_size_ = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, SOURCE_PIECE));
    buffer_.reset(new std::uint8_t[buffer_size_]);
  }
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, buffer_size_));
  auto got = pread_exact(fd_, buffer_.get(), want, offset_);
  if (!got) {
    return got.error();
  }
  // Moved only after a full read, so a failed one leaves the position unchanged.
  offset_ += *got;
  remaining_ -= *got;
  return std::span<const std::uint8_t>(buffer_.get(), *got);
}

Result<std::size_t> EntrySource::read_into(std::uint8_t* out, std::size_t capacity) {
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, capacity));
  if (want == 0) {
    return std::size_t{0};
  }
  auto got = pread_exact(fd_, out, want, offset_);
  if (!got) {
    return got.error();
  }
  offset_ += *got;
  remaining_ -= *got;
  return *got;
}

std::unique_ptr<Decoder> make_stored_decoder(EntrySource source) {
  return std::make_unique<StoredDecoder>(std::move(source));
}

}  // namespace vellumark::zip_detail
