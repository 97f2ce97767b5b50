// The copy_folder_command command: copies an imported pack folder into a project's package tree.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "src/copy_utils/pack_routing.hpp"

namespace vellumark {

struct CopyFolderArgs {
  std::string source_path;
  std::string target_path;
  std::optional<std::string> path_to_replace;
  std::optional<std::string> bp_folder_name;
  std::optional<std::string> rp_folder_name;
  // Further pack folders of each kind, routed like the single names.
  std::vector<std::string> bp_folder_names{};
  std::vector<std::string> rp_folder_names{};
  // When given, each pack's folder by its route, in place of the folder names above.
  std::vector<PackFolderRoute> pack_folders{};
  // Paths below the source left out, as `excludedPaths` of the unpack.
  std::vector<std::string> excluded_paths{};
};

// True when the copy ran to its end; false when the source does not exist or the copy stopped,
// in which case the reason is on standard error.
bool copy_folder_command(const CopyFolderArgs& args);

// The same answer, and the error that stopped the copy (empty when none did).
struct CopyAnswer {
  bool copied = false;
  std::string failure;
};
CopyAnswer copy_folder_answer(const CopyFolderArgs& args);

}  // namespace vellumark
