// Name rewriting shared by unpacking and copying: removal of a leading text and routing of an
// add-on's behavior-pack and resource-pack folders into "behavior_packs" and "resource_packs".
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace vellumark
