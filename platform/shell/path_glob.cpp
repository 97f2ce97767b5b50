// Path globs and path normalisation for the permission scopes.
#include "platform/shell/path_glob.hpp"

#include <climits>
#include <cstdlib>
#include <memory>

namespace vellumark::shell {
namespace {

// Matches one component against a pattern component holding "*" wildcards.
bool component_matches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

bool matches_from(const std::vector<GlobComponent>& glob, std::size_t g, const std::vector<std::string>& path,
                  std::size_t p) {
  while (g < glob.size()) {
    const GlobComponent& part = glob[g];
    if (!part.literal && part.text == "**") {
      // Collapse runs of "**": they mean the same as one.
      while (g + 1 < glob.size() && !glob[g + 1].literal && glob[g + 1].text == "**") {
        ++g;
      }
      for (std::size_t skip = p; skip <= path.size(); ++skip) {
        if (matches_from(glob, g + 1, path, skip)) {
          return true;
        }
      }
      return false;
    }
    if (p >= path.size()) {
      return false;
    }
    const bool same = part.literal ? part.text == path[p] : component_matches(part.text, path[p]);
    if (!same) {
      return false;
    }
    ++g;
    ++p;
  }
  return p == path.size();
}

struct FreeDeleter {
  void operator()(char* pointer) const noexcept { std::free(pointer); }
};

}  // namespace

std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    if (end > start) {
      parts.emplace_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return parts;
}

Result<PathGlob> parse_path_glob(std::string_view pattern) {
  if (!pattern.starts_with('/')) {
    return make_error("a scope pattern must be an absolute path: " + std::string(pattern));
  }
  PathGlob glob;
  for (std::string& part : split_path(pattern)) {
    glob.components.push_back(GlobComponent{std::move(part), false});
  }
  return glob;
}

bool glob_matches(const PathGlob& glob, std::string_view path) {
  return matches_from(glob.components, 0, split_path(path), 0);
}

Result<std::string> normalize_path(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) {
    return make_error("not a usable path");
  }
  if (!path.starts_with('/')) {
    return make_error("not an absolute path: " + std::string(path));
  }
  const std::vector<std::string> parts = split_path(path);

  // Find the longest leading part that exists; the kernel resolves that part with its links.
  std::string resolved = "/";
  std::size_t used = 0;
  for (std::size_t count = parts.size(); count > 0; --count) {
    std::string prefix;
    for (std::size_t i = 0; i < count; ++i) {
      prefix += '/';
      prefix += parts[i];
    }
    std::unique_ptr<char, FreeDeleter> real(realpath(prefix.c_str(), nullptr));
    if (real) {
      resolved = real.get();
      used = count;
      break;
    }
  }

  std::vector<std::string> result = split_path(resolved);
  for (std::size_t i = used; i < parts.size(); ++i) {
    if (parts[i] == ".") {
      continue;
    }
    if (parts[i] == "..") {
      if (!result.empty()) {
        result.pop_back();
      }
      continue;
    }
    result.push_back(parts[i]);
  }
  std::string normal;
  for (const std::string& part : result) {
    normal += '/';
    normal += part;
  }
  return normal.empty() ? std::string("/") : normal;
}

}  // namespace vellumark::shell
