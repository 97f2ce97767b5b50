// Prefix removal and pack-folder routing.
#include "src/copy_utils/pack_routing.hpp"

#include <fmt/format.h>

namespace vellumark {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Position of the first occurrence of `folder` that spans whole components of `name`.
std::optional<std::size_t> find_component_run(std::string_view name, std::string_view folder) {
  if (folder.empty()) {
    return 0;
  }
  for (std::size_t at = name.find(folder); at != std::string_view::npos; at = name.find(folder, at + 1)) {
    const std::size_t end = at + folder.size();
    const bool starts_component = at == 0 || is_separator(name[at - 1]);
    // A folder name given with its trailing separator ends a component by itself.
    const bool ends_component = end == name.size() || is_separator(name[end]) || is_separator(folder.back());
    if (starts_component && ends_component) {
      return at;
    }
  }
  return std::nullopt;
}

std::optional<std::string> route_into(std::string_view name, const std::optional<std::string>& folder,
                                      std::string_view template_folder) {
  if (!folder) {
    return std::nullopt;
  }
  auto at = find_component_run(name, *folder);
  if (!at) {
    return std::nullopt;
  }
  std::string routed(name.substr(0, *at));
  routed += fmt::format("{}/{}", template_folder, *folder);
  routed += name.substr(*at + folder->size());
  return routed;
}

}  // namespace

std::string strip_leading_text(std::string_view name, const std::optional<std::string>& prefix) {
  if (prefix && name.starts_with(*prefix)) {
    name.remove_prefix(prefix->size());
  }
  return std::string(name);
}

std::string route_pack_name(std::string_view name, const std::optional<std::string>& bp_folder_name,
                            const std::optional<std::string>& rp_folder_name) {
  if (auto routed = route_into(name, bp_folder_name, "behavior_packs")) {
    return *routed;
  }
  if (auto routed = route_into(name, rp_folder_name, "resource_packs")) {
    return *routed;
  }
  return std::string(name);
}

}  // namespace vellumark
