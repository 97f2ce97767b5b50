// The recursive walk that packs a folder's content into an archive.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/file_identity.hpp"
#include "platform/base/result.hpp"
#include "src/zip_utils/entry_packer.hpp"

namespace vellumark {

// Packs everything below `folder`, depth first in the order the file system lists each folder,
// leaving out SKIP_FILES and `excluded_files` (files and folders), SKIP_DIRS and
// `excluded_folders` (folders only), and the file `output` (the archive being written, when it
// lies inside the tree). `prefix` is the entry name of `folder` without its "/", empty at the
// top. Symbolic links are followed; a link back to a folder being walked fails the run. Stops
// at the first failure.
Status zip_dir(const std::string& folder, EntryPacker& packer, const std::string& prefix,
               const std::optional<std::vector<std::string>>& excluded_folders,
               const std::optional<std::vector<std::string>>& excluded_files,
               std::optional<FileIdentity> output = std::nullopt);

}  // namespace vellumark
