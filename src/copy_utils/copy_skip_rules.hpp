// Names that a folder copy leaves out: the packing tables, macOS metadata, hidden names, and
// source and archive files that have no place in a pack.
#pragma once

#include <array>
#include <string_view>

namespace vellumark {

// "*.x" matches a name ending in ".x"; any other pattern matches a name that contains it.
inline constexpr std::array<std::string_view, 4> SKIP_PATTERNS{"*.ts", "*.d.ts", "*.zip", "*.rar"};

bool matches_skip_pattern(std::string_view name, std::string_view pattern);

// Applies to files and folders alike, before any renaming.
bool is_left_out_of_copy(std::string_view name);

// Applies to folders only, by the name as listed.
bool is_left_out_folder(std::string_view name);

}  // namespace vellumark
