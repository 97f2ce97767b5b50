// Glob patterns over absolute paths: "*" matches within one component, "**" any number of
// whole components (none included); every other character stands for itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace vellumark::shell {

// A pattern split into components; a component may be marked literal so that a folder
// name holding "*" (from an expanded scope variable) never acts as a wildcard.
struct GlobComponent {
  std::string text;
  bool literal = false;
};

struct PathGlob {
  std::vector<GlobComponent> components;
};

// Splits "/a/*/b/**" into its components. Patterns must be absolute.
Result<PathGlob> parse_path_glob(std::string_view pattern);

// `path` must be absolute and normalised (see normalize_path).
bool glob_matches(const PathGlob& glob, std::string_view path);

// Makes `path` absolute and normal the way the kernel would resolve it: the longest existing
// leading part is resolved with its symbolic links, "." and ".." of the rest are applied by
// name. A relative path, an empty path or one holding a NUL byte is an error.
Result<std::string> normalize_path(std::string_view path);

std::vector<std::string> split_path(std::string_view path);

}  // namespace vellumark::shell
