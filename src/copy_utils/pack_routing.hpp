// Name rewriting shared by unpacking and copying: removal of a leading text and routing of an
// add-on's behavior-pack and resource-pack folders into "behavior_packs" and "resource_packs".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumark {

// Removes `prefix` once when `name` begins with it, byte for byte.
std::string strip_leading_text(std::string_view name, const std::optional<std::string>& prefix);

// Replaces the first occurrence of the behavior-pack folder name by "behavior_packs/<name>",
// or else of the resource-pack folder name by "resource_packs/<name>". A folder name matches
// only a run of whole path components ('/' and '\' both separate), never part of a name (a folder
// name may carry its trailing separator); an empty folder name matches at the very start, so every
// name gets the prefix.
std::string route_pack_name(std::string_view name, const std::optional<std::string>& bp_folder_name,
                            const std::optional<std::string>& rp_folder_name);

// The pack folders of an add-on, by kind. An add-on may carry several packs of one kind, and
// every one of them has to reach its kind's folder.
struct PackFolderNames {
  std::vector<std::string> behavior;
  std::vector<std::string> resource;
};

// The single names, when given, followed by the lists.
PackFolderNames pack_folder_names(const std::optional<std::string>& bp_folder_name,
                                  const std::optional<std::string>& rp_folder_name,
                                  const std::vector<std::string>& bp_folder_names,
                                  const std::vector<std::string>& rp_folder_names);

// As above with several folders of each kind: the behavior-pack folders are tried before the
// resource-pack ones, and within a kind the match that begins first wins, the longer folder name
// on a tie, so "Packs/Tools" is not taken for a folder "Tools" below "Packs".
std::string route_pack_name(std::string_view name, const PackFolderNames& folders);

// One pack's folder as the page names it: names under `from` land under `to` instead. Both are
// "/"-separated, with no leading or trailing "/"; "" as `from` holds every name, as `to` the
// target itself.
struct PackFolderRoute {
  std::string from;
  std::string to;
};

// Every name compared with a pack folder, a prefix or an exclusion takes this one form, so that
// an archive written with "\" separators is routed as one written with "/".
std::string with_forward_slashes(std::string_view name);

// Why a route cannot be used (a `to` that climbs out of the target or names a drive, a stray "/",
// a NUL), or nothing for a sound one.
std::optional<std::string> pack_folder_route_fault(const PackFolderRoute& route);

// Why a set of routes, each sound alone, cannot be used together: two from one folder, or two
// into one folder (or one into another's), which would mix two packs' files with the last file
// of a name winning. Nothing for a sound set.
std::optional<std::string> pack_folder_routes_fault(const std::vector<PackFolderRoute>& routes);

// `name` (in "/" form) with the `from` of the route whose `from` is the longest whole-component
// prefix of it replaced by that route's `to`; a name under no route is kept.
std::string route_by_pack_folders(std::string_view name, const std::vector<PackFolderRoute>& routes);

// True when `name` (in "/" form, a folder's trailing "/" allowed) lies strictly above some route's
// `from`: such a folder only leads to packs, and making it would leave it empty where it stands.
bool leads_to_pack_folder(std::string_view name, const std::vector<PackFolderRoute>& routes);

// True when `name` begins with one of `paths` (an empty one matches nothing), as the unpack and
// the copy test the paths they are told to leave out.
bool begins_with_any(std::string_view name, const std::vector<std::string>& paths);

}  // namespace vellumark
