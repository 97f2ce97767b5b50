// Prefix removal and pack-folder routing.
#include "src/copy_utils/pack_routing.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include <fmt/format.h>

namespace vellumark {
namespace {

// Rewrites entry names as plain text, without touching the file system. Two schemes stand side by
// side: route_pack_name finds a pack folder anywhere in a name and puts the folder of its kind in
// front, while route_by_pack_folders swaps a leading folder for the one its route gives. The
// second scheme compares with "/" only, so names need the form with_forward_slashes gives, and it
// relies on routes that pack_folder_route_fault accepts singly and pack_folder_routes_fault
// accepts as a set. No state is kept between calls.
bool is_separator(char c) { return c == '/' || c == '\\'; }

// Position of the first occurrence of `folder` that spans whole components of `name`.
std::optional<std::size_t> find_component_run(std::string_view name, std::string_view folder) {
  // Leaving early also keeps `folder.back()` below from being reached with an empty string, which
  // has no last character.
  if (folder.empty()) {
    return 0;
  }
  // A hit inside a longer component must not hide a later whole one, so the search resumes one
  // character on: for "Tools" in "MyTools/Tools" the hit at 2 follows a "y" and is passed over,
  // and the one at 8 is returned.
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
      // Points into `folders`, so the loop has to go by reference; a copy would be gone before the
      // name is built.
      chosen = &folder;
      chosen_at = *at;
    }
  }
  if (chosen == nullptr) {
    return std::nullopt;
  }
  // Text before the match stays in front: "x/BP/a.json" with "BP" found at 2 becomes "x/",
  // "behavior_packs/BP" and "/a.json" joined.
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
  // A behavior-pack match settles the name even when a resource-pack folder begins earlier: with
  // "BP" and "RP" given, "RP/BP/x" becomes "RP/behavior_packs/BP/x".
  if (auto routed = route_into(name, folders.behavior, "behavior_packs")) {
    return *routed;
  }
  if (auto routed = route_into(name, folders.resource, "resource_packs")) {
    return *routed;
  }
  return std::string(name);
}

std::string with_forward_slashes(std::string_view name) {
  std::string turned(name);
  std::replace(turned.begin(), turned.end(), '\\', '/');
  return turned;
}

std::optional<std::string> pack_folder_route_fault(const PackFolderRoute& route) {
  for (const auto& [key, text] : {std::pair{"from", &route.from}, std::pair{"to", &route.to}}) {
    if (text->find('\0') != std::string::npos) return fmt::format("`{}` holds a NUL byte", key);
    if (text->starts_with('/') || text->ends_with('/')) {
      return fmt::format("`{}` \"{}\" begins or ends with \"/\"", key, *text);
    }
  }
  // A drive names a place outside the target, as a leading "/" does: every name routed there
  // would be refused one by one, and the pack dropped without a word.
  const std::string& to = route.to;
  // The cast matters because isalpha is undefined for negative values, which a plain char holding
  // a non-ASCII byte can have.
  if (to.size() >= 2 && to[1] == ':' && std::isalpha(static_cast<unsigned char>(to[0]))) {
    return fmt::format("`to` \"{}\" begins with a drive", to);
  }
  std::size_t start = 0;
  // An empty `to` skips the walk, since its single empty step would otherwise be refused although
  // it stands for the target itself. For "a//b" the steps are "a" and then "", which is refused.
  // Only `to` is walked, as `from` is merely compared with names.
  while (!route.to.empty() && start <= route.to.size()) {
    const std::size_t end = std::min(route.to.find('/', start), route.to.size());
    const std::string_view step = std::string_view(route.to).substr(start, end - start);
    if (step == "." || step == ".." || step.empty()) {
      return fmt::format("`to` \"{}\" has an empty, \".\" or \"..\" step", route.to);
    }
    start = end + 1;
  }
  return std::nullopt;
}

namespace {

// Whether `inner` is `outer` or lies below it, by whole components ("" holds everything).
bool within_folder(std::string_view inner, std::string_view outer) {
  if (outer.empty() || inner == outer) return true;
  // The size test comes first so that the index is in range; the "/" test keeps "packs/ab" from
  // counting as below "packs/a".
  return inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/';
}

}  // namespace

std::optional<std::string> pack_folder_routes_fault(const std::vector<PackFolderRoute>& routes) {
  for (std::size_t i = 0; i < routes.size(); ++i) {
    for (std::size_t j = i + 1; j < routes.size(); ++j) {
      const PackFolderRoute& a = routes[i];
      const PackFolderRoute& b = routes[j];
      if (a.from == b.from) {
        return fmt::format("two routes are given from \"{}\", to \"{}\" and to \"{}\"", a.from, a.to, b.to);
      }
      // Nesting is tested both ways because either route may be the outer one. An empty `to` holds
      // every other folder, so a route into the target itself passes only when it is the sole
      // route. Nested `from` folders are allowed, since route_by_pack_folders picks the longest.
      if (within_folder(a.to, b.to) || within_folder(b.to, a.to)) {
        return fmt::format("the routes from \"{}\" to \"{}\" and from \"{}\" to \"{}\" would put two packs into one folder",
                           a.from, a.to, b.from, b.to);
      }
    }
  }
  return std::nullopt;
}

namespace {

// The part of `name` below `from` (with its leading "/", or empty for `from` itself), when
// `from` is a whole-component prefix of it.
std::optional<std::string_view> below_route(std::string_view name, std::string_view from) {
  // The rest has no leading "/" in this case, unlike below; route_by_pack_folders adds the
  // separator itself.
  if (from.empty()) return name;
  if (!name.starts_with(from)) return std::nullopt;
  const std::string_view rest = name.substr(from.size());
  if (!rest.empty() && rest.front() != '/') return std::nullopt;
  return rest;
}

}  // namespace

std::string route_by_pack_folders(std::string_view name, const std::vector<PackFolderRoute>& routes) {
  const PackFolderRoute* chosen = nullptr;
  std::string_view rest;
  for (const PackFolderRoute& route : routes) {
    auto below = below_route(name, route.from);
    // Two prefixes of one name with equal length are the same text, so a tie needs two routes from
    // one folder, which pack_folder_routes_fault refuses.
    if (!below || (chosen != nullptr && route.from.size() <= chosen->from.size())) continue;
    chosen = &route;
    rest = *below;
  }
  if (chosen == nullptr) return std::string(name);
  std::string routed = chosen->to;
  // A route from the root adds a step before the whole name.
  if (chosen->from.empty() && !rest.empty()) routed += '/';
  routed += rest;
  // An empty `to` leaves the separator in front: "a/x.json" routed from "a" to "" is "/x.json" at
  // this point and must become "x.json" to stay relative to the target.
  if (chosen->to.empty() && routed.starts_with('/')) routed.erase(0, 1);
  return routed;
}

bool leads_to_pack_folder(std::string_view name, const std::vector<PackFolderRoute>& routes) {
  if (name.ends_with('/')) name.remove_suffix(1);
  return std::any_of(routes.begin(), routes.end(), [&](const PackFolderRoute& route) {
    // A strictly longer `from` keeps the pack folder itself from counting, and keeps the index on
    // the next line in range. With `from` "packs/a", the name "packs" leads to it and "packs/a"
    // does not.
    if (route.from.size() <= name.size()) return false;
    return name.empty() || (route.from.starts_with(name) && route.from[name.size()] == '/');
  });
}

std::string route_pack_name(std::string_view name, const std::optional<std::string>& bp_folder_name,
                            const std::optional<std::string>& rp_folder_name) {
  return route_pack_name(name, pack_folder_names(bp_folder_name, rp_folder_name, {}, {}));
}

// This is a plain text prefix, not a whole-component one as in the routes: "docs" also takes in
// "docs2/x", while "docs/" does not.
bool begins_with_any(std::string_view name, const std::vector<std::string>& paths) {
  return std::any_of(paths.begin(), paths.end(),
                     [&](const std::string& path) { return !path.empty() && name.starts_with(path); });
}

}  // namespace vellumark
