// The recursive copy of a pack folder into a project's package tree.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "src/copy_utils/pack_routing.hpp"

namespace vellumark {

inline constexpr std::string_view COPY_LOG_TARGET = "app::copy_utils";

// Rewrites applied to every single name at every level of the copy.
struct CopyNameRules {
  std::optional<std::string> path_to_replace;
  std::optional<std::string> bp_folder_name;
  std::optional<std::string> rp_folder_name;
  // Further pack folders of each kind, routed like the single names.
  std::vector<std::string> bp_folder_names{};
  std::vector<std::string> rp_folder_names{};
  // When given, names are routed by their whole path below the source, in place of the folder
  // names above.
  std::vector<PackFolderRoute> pack_folders{};
  // Files and folders whose path below the source ("/" form, after prefix removal, a folder's
  // with its trailing "/") begins with one of these are left out, as the unpack leaves them out.
  std::vector<std::string> excluded_paths{};
};

// Folders nested deeper than this below the source stop the copy with an error: no pack comes
// near it, and each level holds two descriptors open while it is copied.
inline constexpr std::size_t MAX_COPY_DEPTH = 256;

// Copies the content of `source` (not the folder itself) into `target`, creating folders as
// needed. Only file content is copied: no times, modes or owners. The value is false only when
// `source` does not exist; an error stops the whole copy, and what was copied before it stays.
// Only regular files and folders are copied; anything else (pipes, devices, sockets) is skipped
// with a warning. Symbolic links are followed while they lead to a place inside `source`; one
// that leads outside is skipped with a warning. A folder reached again through a link while it
// is being copied, and the target folder itself when it lies inside the source, are not entered.
// Below `target` no link is ever followed: what is in the way of a folder or file is replaced.
Result<bool> copy_dir(std::string_view source, std::string_view target, const CopyNameRules& rules);

}  // namespace vellumark
