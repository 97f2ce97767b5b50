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

}  // namespace vellumark
