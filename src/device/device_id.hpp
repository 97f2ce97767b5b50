// The device identifier of the usage analytics: machine id, else a hash of system facts, else random.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace vellumark {

// Where the identifier's facts come from; tests replace any of them.
struct DeviceIdSources {
  std::function<Result<std::string>()> machine_id;
  std::function<std::vector<std::string>()> processor_brands;
  std::function<std::optional<std::string>()> os_version;
  std::function<std::vector<std::string>()> disk_names;
  // nullopt: the source could not be read, which leaves its part out without a word.
  std::function<std::optional<std::string>()> product_uuid;
  std::function<std::optional<std::string>()> bios_serial;
  std::function<std::string()> new_uuid_v4;
  // Writes one progress line; the line feed is added here.
  std::function<void(std::string_view line)> print_line;
};

// The sources of this computer, printing to standard output.
DeviceIdSources system_device_id_sources();

// "hw-..." , "sys-..." or "gen-...": never empty, never a failure.
std::string get_device_unique_id(const DeviceIdSources& sources);
std::string get_device_unique_id();

// SipHash-1-3 with both keys zero.
std::uint64_t siphash13_zero_keys(std::string_view bytes);

// A text in its debug form: quoted, with backslash escapes for quotes, backslashes, control
// and other unprintable characters.
std::string debug_quoted(std::string_view text);

}  // namespace vellumark
