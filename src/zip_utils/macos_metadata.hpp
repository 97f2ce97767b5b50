// The marks of macOS metadata, which neither an unpack nor a folder copy carries over: the
// resource-fork folder, the AppleDouble file beside each file and the Finder's folder settings.
// The page's import analysis has its own copy of the markers, which a test holds to this one.
#pragma once

#include <array>
#include <string_view>

namespace vellumark {

inline constexpr std::string_view MACOS_RESOURCE_FOLDER = "__MACOSX";
inline constexpr std::string_view APPLE_DOUBLE_PREFIX = "._";
inline constexpr std::string_view FINDER_SETTINGS_NAME = ".DS_Store";

// Archive entries whose stored name contains one of these anywhere are metadata.
inline constexpr std::array<std::string_view, 3> SKIP_MARKERS{"__MACOSX/", "/._", ".DS_Store"};

static_assert(SKIP_MARKERS[0].substr(0, MACOS_RESOURCE_FOLDER.size()) == MACOS_RESOURCE_FOLDER &&
              SKIP_MARKERS[0].size() == MACOS_RESOURCE_FOLDER.size() + 1);
static_assert(SKIP_MARKERS[1].substr(1) == APPLE_DOUBLE_PREFIX);
static_assert(SKIP_MARKERS[2] == FINDER_SETTINGS_NAME);

}  // namespace vellumark
