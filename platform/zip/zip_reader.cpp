// The archive side of the reader: finding the end records and reading the central directory.
// Every offset, size and count is checked against the file size before anything is read or
// allocated, so a hostile archive is refused rather than followed.
#include "platform/zip/zip_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/base/fd.hpp"
#include "platform/zip/codec_decoder.hpp"
#include "platform/zip/zip_entry_name.hpp"
#include "platform/zip/zip_reader_bytes.hpp"

namespace vellumark {
namespace {

using zip_detail::le16;
using zip_detail::le32;
using zip_detail::le64;
using zip_detail::entry_name_text;

constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr std::uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr std::size_t END_SIZE = 22;
constexpr std::size_t ZIP64_LOCATOR_SIZE = 20;
constexpr std::size_t ZIP64_END_SIZE = 56;
constexpr std::size_t CENTRAL_SIZE = 46;
constexpr std::size_t LOCAL_SIZE = 30;
constexpr std::size_t MAX_COMMENT = 0xffff;

Status read_exact(int fd, std::uint8_t* out, std::size_t count, std::uint64_t offset) {
  auto got = pread_full(fd, std::span<std::uint8_t>(out, count), offset);
  if (!got) return make_error("cannot read the archive: " + got.error().message);
  if (*got < count) return make_error("the archive is shorter than its records say");
  return ok_status();
}

struct DirectoryPlace {
  std::uint64_t count = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;  // where the end records begin: the directory must end before it
};

Result<DirectoryPlace> find_directory(int fd, std::uint64_t file_size) {
  if (file_size < END_SIZE) return make_error("the file is too short to be a zip archive");
  const std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, END_SIZE + MAX_COMMENT));
  std::vector<std::uint8_t> tail(tail_size);
  const std::uint64_t tail_start = file_size - tail_size;
  if (auto read = read_exact(fd, tail.data(), tail_size, tail_start); !read) return read.error();

  std::optional<std::size_t> end_at;
  for (std::size_t at = tail_size - END_SIZE + 1; at-- > 0;) {
    if (le32(tail, at) == END_SIGNATURE && at + END_SIZE + le16(tail, at + 20) <= tail_size) {
      end_at = at;
      break;
    }
  }
  if (!end_at) return make_error("no end of central directory record");
  const std::span<const std::uint8_t> end(tail.data() + *end_at, END_SIZE);
  const std::uint64_t end_offset = tail_start + *end_at;

  DirectoryPlace place;
  // One count for this disk and one in all: for the single-disk archives read here they agree.
  if (le16(end, 8) != le16(end, 10)) return make_error("the end record's entry counts disagree");
  place.count = le16(end, 10);
  place.size = le32(end, 12);
  place.offset = le32(end, 16);
  place.limit = end_offset;

  if (end_offset >= ZIP64_LOCATOR_SIZE) {
    std::uint8_t locator[ZIP64_LOCATOR_SIZE];
    if (auto read = read_exact(fd, locator, sizeof locator, end_offset - ZIP64_LOCATOR_SIZE); !read) {
      return read.error();
    }
    if (le32(locator, 0) == ZIP64_LOCATOR_SIGNATURE) {
      const std::uint64_t record_offset = le64(locator, 8);
      const std::uint64_t locator_offset = end_offset - ZIP64_LOCATOR_SIZE;
      if (record_offset > locator_offset || locator_offset - record_offset < ZIP64_END_SIZE) {
        return make_error("the ZIP64 end record lies outside the archive");
      }
      std::uint8_t record[ZIP64_END_SIZE];
      if (auto read = read_exact(fd, record, sizeof record, record_offset); !read) return read.error();
      if (le32(record, 0) != ZIP64_END_SIGNATURE) return make_error("the ZIP64 end record is missing");
      if (le64(record, 24) != le64(record, 32)) return make_error("the end record's entry counts disagree");
      place.count = le64(record, 32);
      place.size = le64(record, 40);
      place.offset = le64(record, 48);
      place.limit = record_offset;
    }
  }
  if (place.offset > place.limit || place.size > place.limit - place.offset) {
    return make_error("the central directory lies outside the archive");
  }
  if (place.count > place.size / CENTRAL_SIZE) {
    return make_error("the central directory is too small for its entry count");
  }
  return place;
}

// Applies the ZIP64 extra field: each 8-byte value is present only where the classic field
// holds all ones, in the order uncompressed size, compressed size, header offset.
void apply_zip64_extra(ZipEntryInfo& info, std::span<const std::uint8_t> extra, bool want_usize, bool want_csize,
                       bool want_offset) {
  if (!want_usize && !want_csize && !want_offset) return;
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    const std::uint16_t id = le16(extra, at);
    const std::uint16_t length = le16(extra, at + 2);
    if (at + 4 + length > extra.size()) break;
    if (id == 0x0001) {
      const std::span<const std::uint8_t> field = extra.subspan(at + 4, length);
      std::size_t used = 0;
      auto take = [&](std::uint64_t& target) {
        if (used + 8 > field.size()) {
          info.damage = "the ZIP64 extra field is too short";
          return;
        }
        target = le64(field, used);
        used += 8;
      };
      if (want_usize) take(info.uncompressed_size);
      if (want_csize) take(info.compressed_size);
      if (want_offset) take(info.local_header_offset);
      return;
    }
    at += 4 + length;
  }
  info.damage = "the ZIP64 extra field is missing";
}

Result<std::vector<ZipEntryInfo>> read_directory(int fd, const DirectoryPlace& place) {
  std::vector<std::uint8_t> directory(static_cast<std::size_t>(place.size));
  if (auto read = read_exact(fd, directory.data(), directory.size(), place.offset); !read) return read.error();
  std::vector<ZipEntryInfo> entries;
  entries.reserve(static_cast<std::size_t>(place.count));
  const std::span<const std::uint8_t> bytes(directory);
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < place.count; ++i) {
    if (bytes.size() - at < CENTRAL_SIZE || le32(bytes, at) != CENTRAL_SIGNATURE) {
      return make_error("the central directory holds fewer records than it claims");
    }
    const std::size_t name_length = le16(bytes, at + 28);
    const std::size_t extra_length = le16(bytes, at + 30);
    const std::size_t comment_length = le16(bytes, at + 32);
    if (bytes.size() - at - CENTRAL_SIZE < name_length + extra_length + comment_length) {
      return make_error("a central directory record runs past the directory");
    }
    ZipEntryInfo info;
    info.flags = le16(bytes, at + 8);
    info.method = le16(bytes, at + 10);
    info.crc32 = le32(bytes, at + 16);
    info.compressed_size = le32(bytes, at + 20);
    info.uncompressed_size = le32(bytes, at + 24);
    info.local_header_offset = le32(bytes, at + 42);
    const std::string_view stored(reinterpret_cast<const char*>(bytes.data() + at + CENTRAL_SIZE), name_length);
    const std::span<const std::uint8_t> extra = bytes.subspan(at + CENTRAL_SIZE + name_length, extra_length);
    info.name = entry_name_text(stored, info.flags, extra);
    apply_zip64_extra(info, extra, info.uncompressed_size == 0xffffffffu, info.compressed_size == 0xffffffffu,
                      info.local_header_offset == 0xffffffffu);
    entries.push_back(std::move(info));
    at += CENTRAL_SIZE + name_length + extra_length + comment_length;
  }
  // Records past the count would otherwise vanish without a trace.
  if (at != bytes.size()) return make_error("the central directory holds more than its entry count says");
  return entries;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// Every entry owns the bytes from its local header to the end of its data, and no tool writes
// two entries over the same bytes or an entry over the directory. Records that share data
// would let a small archive write the same data many times over, so they are refused. The
// local header's name and extra field are not known yet, so each entry is taken to span at
// least its fixed header and its compressed data. The answer holds, for each entry, where its
// data must end: the start of whatever follows it.
Result<std::vector<std::uint64_t>> data_limits(const std::vector<ZipEntryInfo>& entries, const DirectoryPlace& place) {
  std::vector<std::size_t> order;
  order.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].damage.empty()) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return entries[a].local_header_offset < entries[b].local_header_offset;
  });
  const std::uint64_t directory_end = place.offset + place.size;
  std::vector<std::uint64_t> limits(entries.size(), UINT64_MAX);
  for (std::size_t at = 0; at < order.size(); ++at) {
    const ZipEntryInfo& info = entries[order[at]];
    const std::uint64_t start = info.local_header_offset;
    std::uint64_t limit = at + 1 < order.size() ? entries[order[at + 1]].local_header_offset : UINT64_MAX;
    if (start < place.offset) {
      limit = std::min(limit, place.offset);
    } else if (start < directory_end) {
      return make_error("entries of the archive overlap");
    }
    if (saturating_add(start, saturating_add(LOCAL_SIZE, info.compressed_size)) > limit) {
      return make_error("entries of the archive overlap");
    }
    limits[order[at]] = limit;
  }
  return limits;
}

}  // namespace

bool ZipEntryInfo::is_folder() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }

Result<ZipReader> ZipReader::open(const std::string& path) {
  // O_NONBLOCK keeps a named pipe from blocking the open until a writer comes; it and every
  // other kind of file but a regular one is refused below.
  auto fd = vellumark::open_fd(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd) return make_error("cannot open " + path + ": " + fd.error().message);
  return open_fd(std::move(*fd), path);
}

Result<ZipReader> ZipReader::open_fd(UniqueFd fd, const std::string& path) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return make_error(path + " is not a regular file");
  const auto size = static_cast<std::uint64_t>(info.st_size);
  auto place = find_directory(fd.get(), size);
  if (!place) return place.error();
  auto entries = read_directory(fd.get(), *place);
  if (!entries) return entries.error();
  auto limits = data_limits(*entries, *place);
  if (!limits) return limits.error();
  ZipReader reader(std::move(fd), size, std::move(*entries), std::move(*limits));
  reader.identity_ = FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return reader;
}

ZipReader::ZipReader(UniqueFd fd, std::uint64_t size, std::vector<ZipEntryInfo> entries,
                     std::vector<std::uint64_t> data_limits)
    : fd_(std::move(fd)), size_(size), entries_(std::move(entries)), data_limits_(std::move(data_limits)) {}

ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

}  // namespace vellumark
