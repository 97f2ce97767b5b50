// The zip writer: local headers patched after their data, central directory and end record.
#include "platform/zip/zip_writer.hpp"

#include <unistd.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/base/fd.hpp"

namespace vellumark {
namespace {

constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint16_t VERSION_MADE_BY = (3 << 8) | 20;  // Unix, 2.0
constexpr std::uint16_t VERSION_NEEDED = 20;
constexpr std::uint16_t METHOD_STORED = 0;
constexpr std::uint16_t METHOD_DEFLATED = 8;
constexpr std::uint16_t FLAG_UTF8 = 1 << 11;
constexpr std::uint32_t DOS_FOLDER_ATTRIBUTE = 0x10;
constexpr std::size_t LOCAL_HEADER_SIZE = 30;
// The signature (4 bytes) and five 2-byte fields come first, which makes 14. The compressed and
// uncompressed sizes follow the CRC directly, so end_file can patch all three as one run of 12
// bytes.
constexpr std::size_t CRC_FIELD_OFFSET = 14;
// Bytes gather in memory up to this size, so a small entry can often be patched or taken back
// without touching the file.
constexpr std::size_t BUFFER_LIMIT = 1 << 20;

// Low byte first, whatever the byte order of the machine: 0x0102 is stored as 02 01.
void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}

void put_name(std::vector<std::uint8_t>& out, std::string_view name) {
  out.insert(out.end(), name.begin(), name.end());
}

// ASCII names read the same under either encoding and need no flag. The bytes are not checked to
// be valid UTF-8; one byte of 0x80 or more is enough to set it.
std::uint16_t name_flags(std::string_view name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return FLAG_UTF8;
  }
  return 0;
}

Error past_offset_limit(const ZipLimits& limits) {
  return make_error("the archive would pass " + std::to_string(limits.max_offset + 1) +
                    " bytes, more than a zip without large-file records can describe");
}

}  // namespace

// Packs year since 1980, month and day into 7, 4 and 5 bits, and hour, minute and half-seconds
// into 5, 6 and 5. 2024-05-17 13:45:31 gives the date (44 << 9) | (5 << 5) | 17 = 0x58B1 and the
// time (13 << 11) | (45 << 5) | 15 = 0x6DAF; the odd second is lost.
DosStamp dos_stamp(std::chrono::system_clock::time_point instant) {
  using namespace std::chrono;
  const auto day = floor<days>(instant);
  const year_month_day date{day};
  const int year = static_cast<int>(date.year());
  if (year < 1980 || year > 2107) return DosStamp{};
  const hh_mm_ss clock{floor<seconds>(instant - day)};
  DosStamp stamp;
  stamp.date = static_cast<std::uint16_t>(((year - 1980) << 9) | (static_cast<unsigned>(date.month()) << 5) |
                                          static_cast<unsigned>(date.day()));
  stamp.time = static_cast<std::uint16_t>((clock.hours().count() << 11) | (clock.minutes().count() << 5) |
                                          (clock.seconds().count() / 2));
  return stamp;
}

ZipWriter::ZipWriter(int fd, ZipWriteOptions options, ZipLimits limits)
    : fd_(UniqueFd(fd)), options_(options), limits_(limits) {
  buffer_.reserve(BUFFER_LIMIT);
}

// The status is dropped here, so a caller that must know whether the archive was completed has to
// call finish() itself.
ZipWriter::~ZipWriter() noexcept {
  if (in_file_) abandon_file();
  (void)finish();
}

// Runs before anything is written, so a refusal needs no rollback. It also makes the narrowing
// casts that follow sound: the name length fits 16 bits, and under the default limits `end_` fits
// the 32-bit offset field.
Status ZipWriter::check_room_for_entry(std::string_view name) const {
  if (finished_) return make_error("the archive is already finished");
  if (in_file_) return make_error("an entry is still being written");
  if (name.empty() || name.size() > 0xFFFF) {
    return make_error("the entry name of " + std::to_string(name.size()) + " bytes cannot be stored");
  }
  if (records_.size() >= limits_.max_entries) {
    return make_error("the archive would hold more than " + std::to_string(limits_.max_entries) +
                      " entries, more than a zip without large-file records can describe");
  }
  if (end_ > limits_.max_offset) {
    return past_offset_limit(limits_);
  }
  return ok_status();
}

// For a file entry the CRC and both sizes are still zero here and end_file fills them in later.
Status ZipWriter::append_local_header(const CentralRecord& record) {
  std::array<std::uint8_t, LOCAL_HEADER_SIZE> header;
  std::uint8_t* at = header.data();
  // The array starts uninitialised and the cursor is not bounds-checked, so the widths passed
  // below must add up to exactly LOCAL_HEADER_SIZE.
  const auto put = [&at](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) *at++ = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put(LOCAL_SIGNATURE, 4);
  put(VERSION_NEEDED, 2);
  put(record.flags, 2);
  put(record.method, 2);
  put(options_.stamp.time, 2);
  put(options_.stamp.date, 2);
  put(record.crc, 4);
  put(record.compressed_size, 4);
  put(record.size, 4);
  put(static_cast<std::uint32_t>(record.name.size()), 2);
  put(0, 2);  // extra field
  if (Status written = append(header); !written) return written;
  return append(std::span(reinterpret_cast<const std::uint8_t*>(record.name.data()), record.name.size()));
}

Status ZipWriter::add_folder(std::string_view name) {
  if (Status room = check_room_for_entry(name); !room) return room;
  // The upper 16 bits carry the Unix mode and the low byte the DOS attributes: mode 040755 gives
  // 0x41ED0010.
  CentralRecord record{std::string(name), METHOD_STORED, name_flags(name), 0, 0, 0,
                       (options_.folder_mode << 16) | DOS_FOLDER_ATTRIBUTE, static_cast<std::uint32_t>(end_)};
  const std::uint64_t start = end_;
  if (Status written = append_local_header(record); !written) {
    truncate_to(start);
    return written;
  }
  // The next record or the central directory will begin at `end_`, so that offset must be
  // describable too; otherwise the folder is taken back.
  if (end_ > limits_.max_offset) {
    truncate_to(start);
    return past_offset_limit(limits_);
  }
  // The record is added only once its header is in place, so the central directory cannot name a
  // folder that failed.
  records_.push_back(std::move(record));
  return ok_status();
}

Status ZipWriter::begin_file(std::string_view name) {
  if (Status room = check_room_for_entry(name); !room) return room;
  CentralRecord record{std::string(name), METHOD_DEFLATED, name_flags(name), 0, 0, 0, options_.file_mode << 16,
                       static_cast<std::uint32_t>(end_)};
  // Unlike in add_folder, the record goes in before the header is written. If that write fails,
  // `in_file_` is already set and abandon_file finds the start offset in the last record.
  records_.push_back(std::move(record));
  in_file_ = true;
  file_compressed_ = 0;
  return append_local_header(records_.back());
}

Status ZipWriter::write_file_data(std::span<const std::uint8_t> compressed) {
  if (!in_file_) return make_error("no file entry is being written");
  // Counted before the check, so after a refusal the total includes bytes that were never appended
  // and the entry can only be abandoned.
  file_compressed_ += compressed.size();
  if (file_compressed_ > limits_.max_entry_size) {
    return make_error("the compressed data of " + records_.back().name + " would pass " +
                      std::to_string(limits_.max_entry_size) +
                      " bytes, more than a zip without large-file records can describe");
  }
  return append(compressed);
}

// `crc` and `size` describe the uncompressed data and are taken from the caller as given; the
// compressed size is the writer's own count.
Status ZipWriter::end_file(std::uint32_t crc, std::uint64_t size) {
  if (!in_file_) return make_error("no file entry is being written");
  CentralRecord& record = records_.back();
  if (size > limits_.max_entry_size) {
    return make_error(record.name + " holds " + std::to_string(size) +
                      " bytes, more than a zip without large-file records can describe");
  }
  if (end_ > limits_.max_offset) {
    return past_offset_limit(limits_);
  }
  record.crc = crc;
  // Under the default limits this cast loses nothing, because write_file_data refuses data past
  // `max_entry_size`.
  record.compressed_size = static_cast<std::uint32_t>(file_compressed_);
  record.size = static_cast<std::uint32_t>(size);
  std::vector<std::uint8_t> fields;
  put32(fields, record.crc);
  put32(fields, record.compressed_size);
  put32(fields, record.size);
  if (Status patched = patch(record.offset + CRC_FIELD_OFFSET, fields); !patched) return patched;
  // Cleared only after the patch succeeded, so an entry that failed on the way here can still be
  // abandoned.
  in_file_ = false;
  return ok_status();
}

// The last record's offset is where its local header began, so cutting there removes header, name
// and data together. Without an entry in progress the call does nothing.
void ZipWriter::abandon_file() noexcept {
  if (!in_file_) return;
  truncate_to(records_.back().offset);
  records_.pop_back();
  in_file_ = false;
}

Status ZipWriter::finish() {
  if (finished_) return finish_status_;
  if (in_file_) abandon_file();
  // Set before any writing, so a failed finish is not tried again, and the destructor's call
  // merely gets the stored status.
  finished_ = true;
  std::vector<std::uint8_t> central;
  for (const CentralRecord& record : records_) {
    put32(central, CENTRAL_SIGNATURE);
    put16(central, VERSION_MADE_BY);
    put16(central, VERSION_NEEDED);
    put16(central, record.flags);
    put16(central, record.method);
    put16(central, options_.stamp.time);
    put16(central, options_.stamp.date);
    put32(central, record.crc);
    put32(central, record.compressed_size);
    put32(central, record.size);
    put16(central, static_cast<std::uint16_t>(record.name.size()));
    put16(central, 0);  // extra field
    put16(central, 0);  // comment
    put16(central, 0);  // disk number
    put16(central, 0);  // internal attributes
    put32(central, record.external_attributes);
    put32(central, record.offset);
    put_name(central, record.name);
  }
  // Taken before append moves `end_`. It is within `max_offset`, since add_folder and end_file
  // refuse to leave the end beyond it and an unfinished entry has been cut off above.
  const std::uint64_t central_offset = end_;
  if (central.size() > limits_.max_offset) {
    finish_status_ = make_error("the central directory of " + std::to_string(central.size()) +
                                " bytes is larger than a zip without large-file records can describe");
  } else {
    const auto directory_size = static_cast<std::uint32_t>(central.size());
    put32(central, END_SIGNATURE);
    put16(central, 0);  // this disk
    put16(central, 0);  // disk of the central directory
    // The same count twice: entries on this disk and entries in the whole archive, which is a
    // single disk.
    put16(central, static_cast<std::uint16_t>(records_.size()));
    put16(central, static_cast<std::uint16_t>(records_.size()));
    put32(central, directory_size);
    put32(central, static_cast<std::uint32_t>(central_offset));
    put16(central, 0);  // comment
    finish_status_ = append(central);
    if (finish_status_) finish_status_ = flush();
  }
  // The descriptor is closed even when writing failed, but a close error is reported only if there
  // is no earlier one to keep.
  if (Status closed = fd_.close_now(); !closed && finish_status_) {
    finish_status_ = make_error("cannot close the archive: " + closed.error().message);
  }
  return finish_status_;
}

// Keeps `end_` equal to `buffer_offset_ + buffer_.size()`, which patch and truncate_to rely on.
// With 1,000,000 bytes waiting, a piece of 100,000 would pass the limit of 1,048,576, so the old
// bytes are flushed first. A piece larger than the whole limit is buffered once and flushed at
// once.
Status ZipWriter::append(std::span<const std::uint8_t> bytes) {
  if (buffer_.size() + bytes.size() > BUFFER_LIMIT) {
    if (Status flushed = flush(); !flushed) return flushed;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  end_ += bytes.size();
  if (buffer_.size() >= BUFFER_LIMIT) return flush();
  return ok_status();
}

// Overwrites bytes that were already appended, whether in the file, in the buffer or split between
// them. With `buffer_offset_` at 1005, 12 bytes for offset 1000 put 5 into the file and 7 at the
// start of the buffer. The range must end at or before `end_`, as nothing is grown here.
Status ZipWriter::patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  if (offset < buffer_offset_) {
    done = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), buffer_offset_ - offset));
    if (Status written = pwrite_all(fd_.get(), bytes.first(done), offset); !written) {
      return make_error("cannot write the archive: " + written.error().message);
    }
  }
  if (done < bytes.size()) {
    std::memcpy(buffer_.data() + (offset + done - buffer_offset_), bytes.data() + done, bytes.size() - done);
  }
  return ok_status();
}

// On failure the buffer and its offset stay as they were, so the bookkeeping still matches what
// was appended.
Status ZipWriter::flush() {
  if (Status written = pwrite_all(fd_.get(), buffer_, buffer_offset_); !written) {
    return make_error("cannot write the archive: " + written.error().message);
  }
  buffer_offset_ += buffer_.size();
  buffer_.clear();
  return ok_status();
}

// Moves the logical end back; `offset` must not lie past `end_`. With `buffer_offset_` at 5000,
// cutting to 5200 just keeps 200 buffered bytes, while cutting to 4000 empties the buffer and
// shortens the file.
void ZipWriter::truncate_to(std::uint64_t offset) noexcept {
  if (offset >= buffer_offset_) {
    buffer_.resize(offset - buffer_offset_);
  } else {
    buffer_.clear();
    // Later flushes write at this explicit offset, so new data lands over the removed entry even
    // if the file could not be shortened.
    buffer_offset_ = offset;
    if (::ftruncate(fd_.get(), static_cast<off_t>(offset)) != 0) {
      // Nothing to report to: the entry is taken back after a failure that was answered already,
      // and the central directory never names the bytes left behind.
    }
  }
  end_ = offset;
}

}  // namespace vellumark
