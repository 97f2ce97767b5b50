// The application-specific machine identifier and random UUIDs, over libsodium.
#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "platform/sysinfo/sysinfo.hpp"

namespace vellumark::sysinfo {
namespace {

using Bytes16 = std::array<unsigned char, 16>;

// Takes the 16 bytes by value because it overwrites six bits: the high nibble of byte 6 becomes 4,
// the version, and the top two bits of byte 8 become binary 10, the variant. For example, 0xAB in
// byte 6 turns into 0x4B, and 0xFF in byte 8 into 0xBF. The other 122 bits pass through.
std::string format_uuid_v4(Bytes16 bytes) {
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before these bytes give groups of 8-4-4-4-12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += fmt::format("{:02x}", bytes[i]);
  }
  return text;
}

bool sodium_ready() {
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure; the static keeps the first outcome for later calls.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// /etc/machine-id holds 32 lower-case hex digits and a line feed; "uninitialized" and
// anything else is refused.
Result<Bytes16> read_machine_id(const std::filesystem::path& root) {
  std::ifstream in(root / "etc/machine-id", std::ios::binary);
  if (!in) return make_error(fmt::format("cannot read /etc/machine-id: {}", std::strerror(errno)));
  std::string line;
  std::getline(in, line);
  if (line.size() != 32) return make_error("/etc/machine-id does not hold a machine identifier");
  Bytes16 id{};
  std::size_t decoded = 0;
  if (sodium_hex2bin(id.data(), id.size(), line.data(), line.size(), nullptr, &decoded, nullptr) != 0 ||
      decoded != id.size()) {
    return make_error("/etc/machine-id does not hold a machine identifier");
  }
  return id;
}

}  // namespace

Result<std::string> app_specific_machine_id(const std::filesystem::path& root, std::string_view app_identifier) {
  if (!sodium_ready()) return make_error("cannot initialise the hash library");
  auto machine_id = read_machine_id(root);
  if (!machine_id) return machine_id.error();
  crypto_auth_hmacsha256_state state;
  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
  // The machine id is the key and the application identifier the message, so the result is the
  // same on each run but differs between applications.
  crypto_auth_hmacsha256_init(&state, machine_id->data(), machine_id->size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(app_identifier.data()),
                                app_identifier.size());
  crypto_auth_hmacsha256_final(&state, mac.data());
  // An ordinary memset on data that is not read again may be optimised away; sodium_memzero is
  // not.
  sodium_memzero(machine_id->data(), machine_id->size());
  sodium_memzero(&state, sizeof state);
  Bytes16 first{};
  // Only the first 16 of the 32 MAC bytes fit a UUID.
  std::memcpy(first.data(), mac.data(), first.size());
  return format_uuid_v4(first);
}

std::string new_uuid_v4() {
  Bytes16 bytes{};
  if (sodium_ready()) {
    randombytes_buf(bytes.data(), bytes.size());
  } else {
    std::ifstream("/dev/urandom", std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), bytes.size());
  }
  return format_uuid_v4(bytes);
}

}  // namespace vellumark::sysinfo
