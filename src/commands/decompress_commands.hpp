// The commands decompress_zip_file and decompress_addon_zip_file: unpack a zip archive into a
// folder, leaving out macOS metadata, and for add-ons routing the packs into their folders.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/copy_utils/pack_routing.hpp"
#include "src/zip_utils/macos_metadata.hpp"

namespace vellumark {

struct DecompressZipArgs {
  std::string file_path;
  std::string file_target_path;
  bool delete_file = false;
  std::optional<std::string> path_to_replace;
  // Only entries whose name begins with `path_to_replace` are unpacked: one pack of an archive
  // that holds several.
  bool only_path_to_replace = false;
  // Entries whose name, after the prefix removal, begins with one of these are left out ("\\"
  // and "/" count as the same separator).
  std::vector<std::string> excluded_paths;
  // When given, each pack's folder by its route; the add-on's folder names are not used then.
  std::vector<PackFolderRoute> pack_folders{};
  // Entries that are archives themselves: their entries are unpacked under the entry's name.
  std::vector<std::string> inner_archives{};
};

struct DecompressAddonZipArgs {
  std::string file_path;
  std::string file_target_path;
  bool delete_file = false;
  std::optional<std::string> path_to_replace;
  std::optional<std::string> bp_folder_name;
  std::optional<std::string> rp_folder_name;
  // Further pack folders of each kind, routed like the single names.
  std::vector<std::string> bp_folder_names{};
  std::vector<std::string> rp_folder_names{};
  // When given, each pack's folder by its route, in place of the folder names above.
  std::vector<PackFolderRoute> pack_folders{};
  // Entries that are archives themselves: their entries are unpacked under the entry's name.
  std::vector<std::string> inner_archives{};
};

// True when every entry that was to be written was written. False when the archive cannot be
// read (not a regular file, or a central directory that is damaged or describes overlapping
// entries), when its declared content would not fit in the free space of the target (one line
// on standard error, nothing written), or when an entry failed (each failure is a line on
// standard error); the archive is deleted on request only when nothing failed.
bool decompress_zip_file(const DecompressZipArgs& args);
bool decompress_addon_zip_file(const DecompressAddonZipArgs& args);

// The same answer, and when it is false, the first failure line that names a cause the creator
// can act on (a full disk, a read-only target, ...), in the form of with_failure_cause.
struct UnpackAnswer {
  bool written = false;
  std::string failure;
};
UnpackAnswer decompress_zip_file_answer(const DecompressZipArgs& args);
UnpackAnswer decompress_addon_zip_file_answer(const DecompressAddonZipArgs& args);

}  // namespace vellumark
