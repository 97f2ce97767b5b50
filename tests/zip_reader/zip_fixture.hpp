// Test fixtures: hand-built zip archives (any method, any lie in their records), temporary
// folders, and running the outside tools that make the reference archives.
#pragma once

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/zip/zip_reader.hpp"

namespace vellumark::testing_zip {

struct FixtureEntry {
  std::string name;
  std::string plain;              // the content, for the CRC and the declared size
  std::uint16_t method = 0;
  std::optional<std::string> packed;  // the stored bytes; `plain` itself when absent
  std::uint16_t flags = 0;
  std::optional<std::uint32_t> crc;            // a wrong CRC on purpose
  std::optional<std::uint64_t> declared_size;  // a wrong uncompressed size on purpose
  bool zip64 = false;  // sizes and offset in a ZIP64 extra field of both headers
  std::string extra;   // further extra fields, in both headers
};

struct FixtureArchive {
  std::vector<FixtureEntry> entries;
  bool zip64_end = false;                       // ZIP64 end record and locator
  std::optional<std::uint64_t> declared_count;  // a wrong entry count on purpose
  std::optional<std::uint64_t> disk_count;      // a wrong count of entries on this disk on purpose
  // Central records written once more each, pointing at the same local header and data.
  std::size_t repeat_records = 0;
  // Bytes between the directory and the end records, counted in the directory's size.
  std::string directory_slack;
};

inline std::uint32_t crc_of(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

inline void put16(std::string& out, std::uint64_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
inline void put32(std::string& out, std::uint64_t v) {
  put16(out, v & 0xffff);
  put16(out, (v >> 16) & 0xffff);
}
inline void put64(std::string& out, std::uint64_t v) {
  put32(out, v & 0xffffffffu);
  put32(out, v >> 32);
}

// An Info-ZIP Unicode Path field (0x7075) claiming to belong to a name whose CRC-32 is that of
// `belongs_to`: the name `utf8` for the entry whose stored name that is.
inline std::string unicode_path_field(const std::string& belongs_to, const std::string& utf8) {
  std::string field;
  put16(field, 0x7075);
  put16(field, 5 + utf8.size());
  field += '\x01';
  put32(field, crc_of(belongs_to));
  field += utf8;
  return field;
}

inline std::string build_zip(const FixtureArchive& archive) {
  std::string out;
  std::string central;
  for (const FixtureEntry& e : archive.entries) {
    const std::string& packed = e.packed ? *e.packed : e.plain;
    const std::uint32_t crc = e.crc ? *e.crc : crc_of(e.plain);
    const std::uint64_t usize = e.declared_size ? *e.declared_size : e.plain.size();
    const std::uint64_t offset = out.size();
    std::string extra;
    if (e.zip64) {
      put16(extra, 1);
      put16(extra, 24);
      put64(extra, usize);
      put64(extra, packed.size());
      put64(extra, offset);
    }
    const auto classic = [&](std::uint64_t v) { return e.zip64 ? 0xffffffffu : v; };
    put32(out, 0x04034b50);
    put16(out, e.zip64 ? 45 : 20);
    put16(out, e.flags);
    put16(out, e.method);
    put32(out, 0);
    put32(out, crc);
    put32(out, classic(packed.size()));
    put32(out, classic(usize));
    put16(out, e.name.size());
    put16(out, (e.zip64 ? 20 : 0) + e.extra.size());
    out += e.name;
    if (e.zip64) out += extra.substr(0, 20);  // the local form carries the two sizes only
    out += e.extra;
    out += packed;
    extra += e.extra;

    put32(central, 0x02014b50);
    put16(central, (3 << 8) | 45);
    put16(central, e.zip64 ? 45 : 20);
    put16(central, e.flags);
    put16(central, e.method);
    put32(central, 0);
    put32(central, crc);
    put32(central, classic(packed.size()));
    put32(central, classic(usize));
    put16(central, e.name.size());
    put16(central, extra.size());
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, classic(offset));
    central += e.name;
    central += extra;
  }
  const std::string records = central;
  for (std::size_t i = 0; i < archive.repeat_records; ++i) central += records;
  const std::uint64_t records_count = archive.entries.size() * (archive.repeat_records + 1);
  const std::uint64_t count = archive.declared_count ? *archive.declared_count : records_count;
  const std::uint64_t disk_count = archive.disk_count ? *archive.disk_count : count;
  central += archive.directory_slack;
  const std::uint64_t central_offset = out.size();
  out += central;
  if (archive.zip64_end) {
    const std::uint64_t record_offset = out.size();
    put32(out, 0x06064b50);
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, disk_count);
    put64(out, count);
    put64(out, central.size());
    put64(out, central_offset);
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, record_offset);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, archive.zip64_end ? 0xffff : disk_count);
  put16(out, archive.zip64_end ? 0xffff : count);
  put32(out, archive.zip64_end ? 0xffffffffu : central.size());
  put32(out, archive.zip64_end ? 0xffffffffu : central_offset);
  put16(out, 0);
  return out;
}

// Raw deflate, as method 8 stores it.
inline std::string deflate_raw(const std::string& plain) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, plain.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A Zstandard frame, as method 93 stores it.
inline std::string zstd_compress(const std::string& plain) {
  std::string out(ZSTD_compressBound(plain.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), plain.data(), plain.size(), 3));
  return out;
}

// An XZ stream, as method 95 stores it.
inline std::string xz_compress(const std::string& plain) {
  std::string out(lzma_stream_buffer_bound(plain.size()), '\0');
  std::size_t used = 0;
  lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(plain.data()),
                          plain.size(), reinterpret_cast<std::uint8_t*>(out.data()), &used, out.size());
  out.resize(used);
  return out;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vellumark-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& data) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Runs a shell command line; true when it exits with 0.
inline bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Sample content: random bytes (so the compressed form spans several reads) and runs that
// repeat from far back (so deflate64's long lengths and far distances are used).
inline std::string sample_content() {
  std::string block;
  std::uint32_t state = 12345;
  for (int i = 0; i < 40000; ++i) {
    state = state * 1103515245u + 12345u;
    block += static_cast<char>(state >> 24);
  }
  std::string noise;
  for (int i = 0; i < 300000; ++i) {
    state = state * 1103515245u + 12345u;
    noise += static_cast<char>(state >> 24);
  }
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + " of the sample\n";
  return noise + block + block + block + text + block;
}

// Reads a whole entry in pieces of `piece_size` bytes; an odd size keeps piece boundaries away
// from the decoders' own.
inline Result<std::string> read_entry(const ZipReader& reader, std::size_t index, std::size_t piece_size = 4096) {
  auto entry = reader.open_entry(index);
  if (!entry) return entry.error();
  std::string all;
  std::vector<std::uint8_t> piece(piece_size);
  for (;;) {
    auto got = entry->read(piece.data(), piece.size());
    if (!got) return got.error();
    if (*got == 0) return all;
    all.append(reinterpret_cast<const char*>(piece.data()), *got);
  }
}

}  // namespace vellumark::testing_zip
