// Feeds arbitrary patterns and paths to the scope globs: the first line is the pattern, the
// rest the path (as a normalised absolute path, which is what the scopes are matched against).
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "platform/shell/path_glob.hpp"

namespace {

// The path as the matcher expects it: absolute, single separators, no "." or "..".
std::string normal_by_name(std::string_view path) {
  std::string normal;
  for (const std::string& part : vellumark::shell::split_path(path)) {
    if (part == "." || part == "..") continue;
    normal += '/';
    normal += part;
  }
  return normal.empty() ? "/" : normal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [pattern, path] = vellumark::fuzzing::split_first_line(vellumark::fuzzing::as_text(data, size));
  auto glob = vellumark::shell::parse_path_glob(pattern);
  if (!glob) return 0;
  const std::string normal = normal_by_name(path);
  const bool matched = vellumark::shell::glob_matches(*glob, normal);
  // A pattern without wildcards matches exactly the path whose components it spells.
  if (pattern.find('*') == std::string_view::npos &&
      matched != (vellumark::shell::split_path(pattern) == vellumark::shell::split_path(normal))) {
    __builtin_trap();
  }
  // "/**" matches every path.
  vellumark::shell::PathGlob everything = vellumark::shell::parse_path_glob("/**").value();
  if (!vellumark::shell::glob_matches(everything, normal)) __builtin_trap();
  return 0;
}
