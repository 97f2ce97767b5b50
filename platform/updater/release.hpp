// The release description an update host answers, and how versions compare.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace vellumark::updater {

// The values that fill an update endpoint's placeholders on this platform.
inline constexpr std::string_view UPDATE_TARGET = "linux";
inline constexpr std::string_view UPDATE_ARCH = "x86_64";
inline constexpr std::string_view UPDATE_PLATFORM_KEY = "linux-x86_64";

struct UpdateRelease {
  std::string version;
  std::string date;
  std::string notes;
  std::string url;        // where the package (the executable itself) is downloaded from
  std::string signature;  // Base64 of its minisign signature file
};

// "1.0.10" as {1, 0, 10}; a leading "v" and a "-..." or "+..." suffix are allowed and ignored.
Result<std::vector<unsigned long>> parse_version(std::string_view text);

// Part by part, numerically; a missing part counts as 0, so 1.2 == 1.2.0.
std::strong_ordering compare_versions(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b);

// The endpoint with {{target}}, {{current_version}} and {{arch}} filled in.
std::string expand_endpoint(std::string_view endpoint, std::string_view current_version);

// What an answer of the update endpoint means: 204 or a version that is not newer than
// `current_version` is no update; 200 with a newer version is that release.
Result<std::optional<UpdateRelease>> read_release_answer(long status, std::string_view body,
                                                         std::string_view current_version);

}  // namespace vellumark::updater
