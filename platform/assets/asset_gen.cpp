// Build tool: turns a static web export into a generated C++ table of brotli-compressed files.
//
//   asset_gen EXPORT_DIR OUT_DIR FUNCTION_NAME
//
// Writes OUT_DIR/assets_data.cpp (the bytes, records and script hashes, and the accessor
// `const AssetTable& vellumark::assets::FUNCTION_NAME()`) and OUT_DIR/assets_index.gperf (the
// keys for gperf, whose output assets_data.cpp includes as assets_index.inc).
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string path;  // "/a/b.js"
  fs::path file;
  std::vector<std::uint8_t> raw;
  std::vector<std::uint8_t> packed;
};

bool read_file(const fs::path& file, std::vector<std::uint8_t>& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool compress(const std::vector<std::uint8_t>& raw, std::vector<std::uint8_t>& out) {
  std::size_t size = BrotliEncoderMaxCompressedSize(raw.size());
  if (size == 0) {
    size = raw.size() + 1024;
  }
  out.resize(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                             raw.data(), &size, out.data())) {
    return false;
  }
  out.resize(size);
  return true;
}

bool is_script(const std::string& path) {
  auto ends_with = [&](std::string_view tail) {
    return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
  };
  return ends_with(".js") || ends_with(".mjs");
}

std::string script_hash(const std::vector<std::uint8_t>& raw) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, raw.data(), raw.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

// A C/C++ string literal body that holds any bytes; octal escapes, so that a following digit
// can never be taken into the escape.
std::string c_literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

void write_blob(std::ostream& out, const std::vector<Entry>& entries) {
  static const char* const hex = "0123456789abcdef";
  out << "alignas(16) const unsigned char blob[] =\n";
  std::size_t column = 0;
  std::size_t total = 0;
  std::string line;
  for (const Entry& entry : entries) {
    for (std::uint8_t byte : entry.packed) {
      if (column == 0) {
        line = "  \"";
      }
      line += "\\x";
      line += hex[byte >> 4];
      line += hex[byte & 15];
      if (++column == 64) {
        out << line << "\"\n";
        column = 0;
      }
      ++total;
    }
  }
  if (column != 0) {
    out << line << "\"\n";
  }
  if (total == 0) {
    out << "  \"\"\n";
  }
  out << ";\n\n";
}

int fail(const std::string& message) {
  std::fprintf(stderr, "asset_gen: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    return fail("usage: asset_gen EXPORT_DIR OUT_DIR FUNCTION_NAME");
  }
  const fs::path root = argv[1];
  const fs::path out_dir = argv[2];
  const std::string function = argv[3];
  if (sodium_init() < 0) {
    return fail("cannot start libsodium");
  }

  std::vector<Entry> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) {
      continue;
    }
    std::string relative = fs::relative(it->path(), root).generic_string();
    entries.push_back({"/" + relative, it->path(), {}, {}});
  }
  if (ec) {
    return fail("cannot walk " + root.string() + ": " + ec.message());
  }
  if (entries.empty()) {
    return fail("no files in " + root.string());
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });

  // Brotli at its best quality is slow on a few megabytes; the files are independent.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < workers; ++i) {
    pool.emplace_back([&] {
      for (std::size_t n; (n = next++) < entries.size();) {
        Entry& entry = entries[n];
        if (!read_file(entry.file, entry.raw) || !compress(entry.raw, entry.packed)) {
          failed = true;
        }
      }
    });
  }
  for (std::thread& worker : pool) {
    worker.join();
  }
  if (failed) {
    return fail("cannot read or compress a file of " + root.string());
  }

  fs::create_directories(out_dir, ec);
  std::ostringstream data;
  data << "// Generated by asset_gen from the web export; do not edit.\n"
       << "#include <cstring>\n#include <string_view>\n\n#include \"platform/assets/asset_table.hpp\"\n\n"
       << "namespace {\n\n";
  write_blob(data, entries);
  data << "const vellumark::assets::AssetRecord records[] = {\n";
  std::size_t offset = 0;
  for (const Entry& entry : entries) {
    data << "  {std::string_view(" << c_literal(entry.path) << ", " << entry.path.size() << "), blob + " << offset << ", "
         << entry.packed.size() << ", " << entry.raw.size() << "},\n";
    offset += entry.packed.size();
  }
  data << "};\n\nconst std::string_view script_hashes[] = {\n";
  std::size_t scripts = 0;
  for (const Entry& entry : entries) {
    if (is_script(entry.path)) {
      data << "  " << c_literal(script_hash(entry.raw)) << ",\n";
      ++scripts;
    }
  }
  if (scripts == 0) {
    data << "  \"\",\n";  // a zero-length array is not C++; the span below excludes this one
  }
  data << "};\n\n"
       << "// gperf's hash ignores the key's bytes when the lengths alone tell the keys apart.\n"
       << "#pragma GCC diagnostic push\n#pragma GCC diagnostic ignored \"-Wunused-parameter\"\n"
       << "#include \"assets_index.inc\"\n#pragma GCC diagnostic pop\n\n"
       << "const vellumark::assets::AssetRecord* find_record(std::string_view path) {\n"
       << "  const AssetSlot* slot = AssetIndex::find(path.data(), path.size());\n"
       << "  return slot == nullptr ? nullptr : &records[slot->index];\n}\n\n"
       << "}  // namespace\n\nnamespace vellumark::assets {\n\n"
       << "const AssetTable& " << function << "() {\n"
       << "  static const AssetTable table{records, &find_record, std::span<const std::string_view>(script_hashes, "
       << scripts << ")};\n  return table;\n}\n\n}  // namespace vellumark::assets\n";

  std::ostringstream keys;
  keys << "%language=C++\n%struct-type\n%readonly-tables\n%global-table\n%compare-lengths\n"
       << "%define class-name AssetIndex\n%define lookup-function-name find\n"
       << "%define word-array-name asset_slots\n%define initializer-suffix ,-1\n"
       << "struct AssetSlot { const char* name; int index; };\n%%\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    keys << c_literal(entries[i].path) << ", " << i << "\n";
  }
  keys << "%%\n";

  auto write = [&](const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
  };
  if (!write(out_dir / "assets_data.cpp", data.str()) || !write(out_dir / "assets_index.gperf", keys.str())) {
    return fail("cannot write into " + out_dir.string());
  }
  return 0;
}
