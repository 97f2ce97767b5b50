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

std::optional<std::string> route_into(std::string_view name, const std::vector<std::string>& folders,
                                      std::string_view template_folder) {
  const std::string* chosen = nullptr;
  std::size_t chosen_at = 0;
  for (const std::string& folder : folders) {
    auto at = find_component_run(name, folder);
    if (!at) continue;
    if (chosen == nullptr || *at < chosen_at || (*at == chosen_at && folder.size() > chosen->size())) {
      chosen = &folder;
      chosen_at = *at;
    }
  }
  if (chosen == nullptr) {
    return std::nullopt;
  }
  std::string routed(name.substr(0, chosen_at));
  routed += fmt::format("{}/{}", template_folder, *chosen);
  routed += name.substr(chosen_at + chosen->size());
  return routed;
}

}  // namespace

std::string strip_leading_text(std::string_view name, const std::optional<std::string>& prefix) {
  if (prefix && name.starts_with(*prefix)) {
    name.remove_prefix(prefix->size());
  }
  return std::string(name);
}

PackFolderNames pack_folder_names(const std::optional<std::string>& bp_folder_name,
                                  const std::optional<std::string>& rp_folder_name,
                                  const std::vector<std::string>& bp_folder_names,
                                  const std::vector<std::string>& rp_folder_names) {
  PackFolderNames folders;
  if (bp_folder_name) folders.behavior.push_back(*bp_folder_name);
  if (rp_folder_name) folders.resource.push_back(*rp_folder_name);
  folders.behavior.insert(folders.behavior.end(), bp_folder_names.begin(), bp_folder_names.end());
  folders.resource.insert(folders.resource.end(), rp_folder_names.begin(), rp_folder_names.end());
  return folders;
}

std::string route_pack_name(std::string_view name, const PackFolderNames& folders) {
  if (auto routed = route_into(name, folders.behavior, "behavior_packs")) {
    return *routed;
  }
  if (auto routed = route_into(name, folders.resource, "resource_packs")) {
    return *routed;
  }
  return std::string(name);
}

std::string route_pack_name(std::string_view name, const std::optional<std::string>& bp_folder_name,
                            const std::optional<std::string>& rp_folder_name) {
  return route_pack_name(name, pack_folder_names(bp_folder_name, rp_folder_name, {}, {}));
}

}  // namespace vellumark
