// The package_pack command: writes a project's package tree into one zip archive.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellumark {

struct PackagePackArgs {
  std::string path;
  std::string final_file_path;
  std::optional<std::vector<std::string>> excluded_folders;
  std::optional<std::vector<std::string>> excluded_files;
};

// True when every entry was written and the archive finished; each failure writes a line on
// standard error. Compresses on as many threads as there are usable processors.
bool package_pack(const PackagePackArgs& args);

// The same with `workers` compression threads; 0 compresses on the calling thread.
bool package_pack(const PackagePackArgs& args, unsigned workers);

}  // namespace vellumark
