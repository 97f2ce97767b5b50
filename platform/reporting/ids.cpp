// Identifiers from the kernel's random source; timestamps in UTC.
#include "platform/reporting/ids.hpp"

#include <array>
#include <cstdint>
#include <ctime>

#include <fmt/format.h>

#include "platform/base/random.hpp"

namespace vellumark::reporting {
namespace {

std::array<std::uint8_t, 16> random_uuid_bytes() {
  std::array<std::uint8_t, 16> bytes{};
  fill_random_bytes(bytes);
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  return bytes;
}

}  // namespace

std::string new_uuid_hex() {
  std::string out;
  for (auto b : random_uuid_bytes()) out += fmt::format("{:02x}", b);
  return out;
}

std::string new_uuid_hyphenated() {
  const std::string hex = new_uuid_hex();
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

std::string format_timestamp(std::chrono::system_clock::time_point when) {
  const auto since = when.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds).count();
  const std::time_t t = static_cast<std::time_t>(seconds.count());
  std::tm tm{};
  gmtime_r(&t, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
}

}  // namespace vellumark::reporting
