// The package_pack command: writes a project's package tree into one zip archive.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.hpp"

namespace vellumark {

struct PackagePackArgs {
  std::string path;
  std::string final_file_path;
  std::optional<std::vector<std::string>> excluded_folders;
  std::optional<std::vector<std::string>> excluded_files;
};

struct PackOptions {
  // Compression threads; 0 compresses on the calling thread.
  unsigned workers = 0;
  // For a call from a page: whether a symbolic link in the tree may be followed to the real path
  // it leads to. Unset, every link is followed.
  std::function<bool(const std::string& real_path)> may_follow_link;
  // Where the temporary archive is recorded while it exists (see pending_temporaries.hpp), so that
  // one a killed run leaves is removed at the next start; empty, it is not recorded.
  std::string temporaries_folder;
};

// As many compression threads as there are usable processors (none on a single one).
unsigned default_compression_threads();

// Ok once the archive at "finalFilePath" is complete and holds every file and folder of the
// tree. The archive is written beside it under a temporary name and takes its place only then;
// on a failure the temporary file is removed and whatever was at "finalFilePath" stays as it
// was. Each failure also writes a line on standard error.
Status package_pack(const PackagePackArgs& args, const PackOptions& options);
Status package_pack(const PackagePackArgs& args);

}  // namespace vellumark
