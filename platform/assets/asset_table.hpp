// The web interface's files, embedded brotli-compressed at build time, and their lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumark::assets {

struct AssetRecord {
  std::string_view path;      // relative to the export root, "/"-separated, with a leading "/"
  const unsigned char* data;  // one brotli stream
  std::size_t size;           // compressed size
  std::size_t raw_size;       // size once decompressed

  std::span<const std::uint8_t> bytes() const { return {data, size}; }
};

// Constant data generated into the executable; every thread may read it at once.
struct AssetTable {
  std::span<const AssetRecord> records;              // in table order (sorted by path)
  const AssetRecord* (*find)(std::string_view path);  // exact, case-sensitive; nullptr on a miss
  std::span<const std::string_view> script_hashes;   // "'sha256-<Base64>'", one per script file
};

// Nothing to prepare for a table that lives in the executable; kept so that a table read from
// disk could warm up here.
void prepare_assets(const AssetTable& table);

// The uncompressed bytes, decompressed on every call; nothing when no record has that path.
std::optional<std::vector<std::uint8_t>> load_asset(const AssetTable& table, std::string_view path);

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_assets(const AssetTable& table);

// The script hashes of every page, then the page's own inline-script hashes (the export has none).
std::vector<std::string> page_script_hashes(const AssetTable& table, std::string_view page_path);

}  // namespace vellumark::assets
