// The copy_folder_command command.
#include "src/commands/copy_folder_command.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "src/copy_utils/copy_dir.hpp"

namespace vellumark {

// Runs the folder copy and turns its result into an answer, printing an error as well as returning
// it; the bool form keeps only the flag.
CopyAnswer copy_folder_answer(const CopyFolderArgs& args) {
  // Filled by position: bp and rp values share types, so a swap would still compile.
  auto copied = copy_dir(args.source_path, args.target_path,
                         CopyNameRules{args.path_to_replace, args.bp_folder_name, args.rp_folder_name,
                                       args.bp_folder_names, args.rp_folder_names, args.pack_folders,
                                       args.excluded_paths});
  if (!copied) {
    fmt::print(stderr, "Error copying folder: {}\n", copied.error().message);
    std::fflush(stderr);
    return CopyAnswer{false, copied.error().message};
  }
  // The flag is copy_dir's own value, so false here comes with an empty failure.
  return CopyAnswer{*copied, {}};
}

bool copy_folder_command(const CopyFolderArgs& args) { return copy_folder_answer(args).copied; }

}  // namespace vellumark
