// Names that packing and copying leave out wherever they occur (compared byte for byte).
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace vellumark {

// Left out as files and as folders alike.
inline constexpr std::array<std::string_view, 5> SKIP_FILES{
    "world_behavior_pack_history.json", "world_resource_pack_history.json", "level.dat_old", ".mcattributes",
    "README.md"};

// Left out when they name a folder; a file of such a name is kept.
inline constexpr std::array<std::string_view, 3> SKIP_DIRS{"node_modules", "target", "build"};

template <std::size_t N>
bool is_listed(const std::array<std::string_view, N>& table, std::string_view name) {
  return std::find(table.begin(), table.end(), name) != table.end();
}

}  // namespace vellumark
