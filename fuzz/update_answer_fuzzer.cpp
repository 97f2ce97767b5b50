// Feeds arbitrary bytes to the readers of what an update host sends: the release description,
// a signature file and a public-key setting.
#include <cstdint>
#include <string_view>

#include "platform/updater/minisign.hpp"
#include "platform/updater/release.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)vellumark::updater::read_release_answer(200, bytes, "1.0.8");
  (void)vellumark::updater::parse_minisign_signature(bytes);
  (void)vellumark::updater::parse_minisign_public_key(bytes);
  (void)vellumark::updater::parse_version(bytes);
  return 0;
}
