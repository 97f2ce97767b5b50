// Reading an entry's compressed bytes, and the stored method that hands them out as they are.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/zip/codec_decoder.hpp"

namespace vellumark::zip_detail {
namespace {

constexpr std::size_t SOURCE_PIECE = 256 * 1024;

Result<std::size_t> pread_some(int fd, std::uint8_t* out, std::size_t count, std::uint64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, out, count, static_cast<off_t>(offset));
    if (got >= 0) {
      if (got == 0 && count > 0) {
        return make_error("the archive ends inside the entry's data");
      }
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      return make_error(std::string("cannot read the archive: ") + std::strerror(errno));
    }
  }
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

Result<std::span<const std::uint8_t>> EntrySource::next() {
  if (remaining_ == 0) {
    return std::span<const std::uint8_t>{};
  }
  if (!buffer_) {
    buffer_size_ = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, SOURCE_PIECE));
    buffer_.reset(new std::uint8_t[buffer_size_]);
  }
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, buffer_size_));
  auto got = pread_some(fd_, buffer_.get(), want, offset_);
  if (!got) {
    return got.error();
  }
  offset_ += *got;
  remaining_ -= *got;
  return std::span<const std::uint8_t>(buffer_.get(), *got);
}

Result<std::size_t> EntrySource::read_into(std::uint8_t* out, std::size_t capacity) {
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, capacity));
  if (want == 0) {
    return std::size_t{0};
  }
  auto got = pread_some(fd_, out, want, offset_);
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
