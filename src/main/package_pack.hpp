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

bool package_pack(const PackagePackArgs& args);

}  // namespace vellumark
