// Lookup and decompression of the embedded assets.
#include "platform/assets/asset_table.hpp"

#include <brotli/decode.h>

namespace vellumark::assets {

void prepare_assets(const AssetTable&) {}

std::optional<std::vector<std::uint8_t>> load_asset(const AssetTable& table, std::string_view path) {
  const AssetRecord* record = table.find(path);
  if (record == nullptr) {
    return std::nullopt;
  }
  // One spare byte: the decoder wants a real buffer even for an empty file, and a stream that
  // would decode to more than the recorded size then shows up as a size mismatch.
  std::vector<std::uint8_t> out(record->raw_size + 1);
  std::size_t decoded = out.size();
  // The streams were produced by our own build step; a failure here means a corrupt build, and
  // answering nothing is the honest reply.
  if (BrotliDecoderDecompress(record->size, record->data, &decoded, out.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != record->raw_size) {
    return std::nullopt;
  }
  out.resize(record->raw_size);
  return out;
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_assets(const AssetTable& table) {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
  out.reserve(table.records.size());
  for (const AssetRecord& record : table.records) {
    out.emplace_back(record.path, record.bytes());
  }
  return out;
}

std::vector<std::string> page_script_hashes(const AssetTable& table, std::string_view) {
  return {table.script_hashes.begin(), table.script_hashes.end()};
}

}  // namespace vellumark::assets
