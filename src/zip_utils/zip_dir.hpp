// The recursive walk that packs a folder's content into an archive.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/file_identity.hpp"
#include "platform/base/result.hpp"
#include "src/zip_utils/archive_check.hpp"
#include "src/zip_utils/entry_packer.hpp"

namespace vellumark {

struct WalkOptions {
  // The archive being written, left out wherever the walk meets it (through a link, say).
  std::optional<FileIdentity> output;
  // Asked for every symbolic link with the real path it leads to; a link it refuses is left out
  // with a warning in the log. Unset, every link is followed.
  std::function<bool(const std::string& real_path)> may_follow_link;
  // When given, receives every entry the walk hands to the packer, in walk order.
  std::vector<WalkedEntry>* walked = nullptr;
};

// Packs everything below `folder`, depth first in the order the file system lists each folder,
// leaving out SKIP_FILES and `excluded_files` (files and folders), SKIP_DIRS and
// `excluded_folders` (folders only). `prefix` is the entry name of `folder` without its "/",
// empty at the top. Symbolic links are followed unless `options` refuses them; a link back to a
// folder being walked fails the run. Stops at the first failure.
Status zip_dir(const std::string& folder, EntryPacker& packer, const std::string& prefix,
               const std::optional<std::vector<std::string>>& excluded_folders,
               const std::optional<std::vector<std::string>>& excluded_files, const WalkOptions& options = {});

}  // namespace vellumark
