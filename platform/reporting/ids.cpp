// Identifiers from the kernel's random source; timestamps in UTC.
#include "platform/reporting/ids.hpp"

#include <ctime>

#include <fmt/format.h>

#include "platform/base/random.hpp"

namespace vellumark::reporting {

std::string new_uuid_hex() {
  std::string hex = random_uuid();
  std::erase(hex, '-');
  return hex;
}

std::string new_uuid_hyphenated() { return random_uuid(); }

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
