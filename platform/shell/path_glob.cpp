// Path globs and path normalisation for the permission scopes.
#include "platform/shell/path_glob.hpp"

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vellumark::shell {
namespace {

// Matches one component against a pattern component holding "*" wildcards.
bool component_matches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  // On a mismatch the last star takes one more character and matching resumes behind it. For "a*c"
  // and "abcbc", the star first takes "b", but the "c" after it leaves text over, so it grows
  // until it holds "bcb". Going back to the last star is enough, because an earlier one gains
  // nothing by taking more.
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
  // Stars left over at the end match nothing, so "a*" also accepts "a".
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

// Each "**" may take any number of components, so plain backtracking over several of them is
// exponential in their count; remembering the (pattern, path) positions already known to fail
// bounds the work by the product of the two lengths.
class GlobMatcher {
 public:
  // Both indices may equal their list's size, hence the extra row and column. The matcher keeps
  // references, so both lists must outlive it.
  GlobMatcher(const std::vector<GlobComponent>& glob, const std::vector<std::string>& path)
      : glob_(glob), path_(path), failed_((glob.size() + 1) * (path.size() + 1), false) {}

  bool matches_from(std::size_t g, std::size_t p) {
    // One row per pattern position, each path_.size() + 1 wide: with two path components, g = 1
    // and p = 2 give 1 * 3 + 2 = 5.
    const std::size_t key = g * (path_.size() + 1) + p;
    if (failed_[key]) {
      return false;
    }
    const bool matched = match(g, p);
    // Only failures need remembering, because a success ends the whole search at once.
    if (!matched) {
      failed_[key] = true;
    }
    return matched;
  }

 private:
  bool match(std::size_t g, std::size_t p) {
    while (g < glob_.size()) {
      const GlobComponent& part = glob_[g];
      if (!part.literal && part.text == "**") {
        // Collapse runs of "**": they mean the same as one.
        while (g + 1 < glob_.size() && !glob_[g + 1].literal && glob_[g + 1].text == "**") {
          ++g;
        }
        for (std::size_t skip = p; skip <= path_.size(); ++skip) {
          if (matches_from(g + 1, skip)) {
            return true;
          }
        }
        return false;
      }
      // The path has run out while a component that needs a partner remains; "**" was dealt with
      // above because it can match nothing.
      if (p >= path_.size()) {
        return false;
      }
      const bool same = part.literal ? part.text == path_[p] : component_matches(part.text, path_[p]);
      if (!same) {
        return false;
      }
      ++g;
      ++p;
    }
    return p == path_.size();
  }

  const std::vector<GlobComponent>& glob_;
  const std::vector<std::string>& path_;
  std::vector<bool> failed_;
};

// realpath allocates its result with malloc when given a null buffer, so it must go back through
// free, not delete.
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
    // Empty pieces are dropped, so "/a//b/" gives "a" and "b", and "/" gives an empty list.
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
    // Components are marked as not literal, so their wildcards take effect. A "." or ".." in a
    // pattern stays plain text.
    glob.components.push_back(GlobComponent{std::move(part), false});
  }
  return glob;
}

bool glob_matches(const PathGlob& glob, std::string_view path) {
  // The parts need a named variable because the matcher only refers to them. Nothing is resolved
  // here: ".." in `path` counts as an ordinary component, so normalise the path first.
  const std::vector<std::string> parts = split_path(path);
  return GlobMatcher(glob.components, parts).matches_from(0, 0);
}

Result<std::string> normalize_path(std::string_view path) {
  // A NUL byte would cut the text short at c_str(), and realpath would then resolve a different
  // path from the one given.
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
  // Only the part that realpath could not resolve is handled by text. If "/tmp/link" points to
  // "/data" and "new" does not exist, "/tmp/link/new/../f" resolves to "/data" with used = 2;
  // "new" is then added, removed by "..", and the result is "/data/f".
  for (std::size_t i = used; i < parts.size(); ++i) {
    if (parts[i] == ".") {
      continue;
    }
    if (parts[i] == "..") {
      // At the root, ".." has nothing to remove and stays there, as it does in the file system.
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
