// Name rules of the folder copy.
#include "src/copy_utils/copy_skip_rules.hpp"

#include <algorithm>

#include "src/zip_utils/macos_metadata.hpp"
#include "src/zip_utils/skip_tables.hpp"

namespace vellumark {

bool matches_skip_pattern(std::string_view name, std::string_view pattern) {
  if (pattern.size() > 1 && pattern.starts_with("*.")) {
    return name.ends_with(pattern.substr(1));
  }
  return name.find(pattern) != std::string_view::npos;
}

bool is_left_out_of_copy(std::string_view name) {
  if (is_listed(SKIP_FILES, name)) return true;
  if (name.find(FINDER_SETTINGS_NAME) != std::string_view::npos) return true;
  if (name.starts_with('.')) return true;
  return std::any_of(SKIP_PATTERNS.begin(), SKIP_PATTERNS.end(),
                     [name](std::string_view pattern) { return matches_skip_pattern(name, pattern); });
}

bool is_left_out_folder(std::string_view name) {
  // The macOS resource-fork folder holds nothing a pack needs; unpacking drops it as well.
  return is_listed(SKIP_DIRS, name) || name == MACOS_RESOURCE_FOLDER;
}

}  // namespace vellumark
