// Walks a folder into an open zip archive.
#include "src/zip_utils/zip_dir.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>

#include <fmt/format.h>

#include "platform/base/c_handles.hpp"
#include "platform/base/utf8.hpp"
#include "platform/log/log_sink.hpp"
#include "src/zip_utils/skip_tables.hpp"

namespace vellumark {
namespace {

// Walks a folder recursively and hands every folder and file it keeps to an EntryPacker. zip_dir
// builds one Walk and seeds its ancestors with the top folder; walk_folder then passes that same
// object down, so the packer, the exclusions and the options are shared by reference and must
// outlive the call. An entry goes through the metadata read, the UTF-8 check, the name lists and
// the link check, in that order, before the packer sees it. The ancestors grow and shrink with the
// recursion and are what ends a cycle of links. An error at one depth is returned unchanged
// through the levels above it.
struct Walk {
  EntryPacker& packer;
  const std::optional<std::vector<std::string>>& excluded_folders;
  const std::optional<std::vector<std::string>>& excluded_files;
  const WalkOptions& options;
  std::vector<FileIdentity> ancestors;  // the folders from the top down to the one being listed
};

// An absent list excludes nothing. Names are compared whole and byte for byte, so "build" in the
// list does not leave out "Build" or "build2".
bool holds(const std::optional<std::vector<std::string>>& list, std::string_view name) {
  return list && std::find(list->begin(), list->end(), name) != list->end();
}

// The type from readdir spares a system call; DT_UNKNOWN means the file system did not supply it,
// and only then is the entry itself examined. AT_SYMLINK_NOFOLLOW matters there: without it the
// link's target would be described and S_ISLNK could not be true.
bool is_link(int folder_fd, const dirent& entry) {
  if (entry.d_type == DT_LNK) return true;
  if (entry.d_type != DT_UNKNOWN) return false;
  struct stat own {};
  return ::fstatat(folder_fd, entry.d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
}

// A link the caller does not let the walk follow: logged, and left out like a skipped name.
bool refused_link(const Walk& walk, int folder_fd, const dirent& entry, const std::string& path) {
  // With no callback set the function returns before looking at the entry, so an unrestricted walk
  // pays nothing for link checks.
  if (!walk.options.may_follow_link || !is_link(folder_fd, entry)) return false;
  // Given a null buffer, realpath allocates the result with malloc, hence the holder that ends in
  // std::free.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  // The metadata was read through the link a moment ago; a link that broke since is refused.
  const std::string target = real ? std::string(real.get()) : std::string();
  if (real && walk.options.may_follow_link(target)) return false;
  log_warn("app::zip_utils", "Skipped {}: the link leads to {}, outside the permitted folders", path,
           target.empty() ? std::string("a path that cannot be resolved") : target);
  return true;
}

std::string child_path(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

Status walk_folder(Walk& walk, const std::string& folder, const std::string& prefix) {
  errno = 0;
  DirHandle dir(::opendir(folder.c_str()));
  if (!dir) return make_error(fmt::format("cannot list {}: {}", folder, std::strerror(errno)));
  for (;;) {
    // readdir returns null both at the end of the folder and on failure, and only errno tells the
    // two apart. It is cleared before each read because packing the previous entry may have left a
    // value in it.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return make_error(fmt::format("cannot list {}: {}", folder, std::strerror(errno)));
      return ok_status();
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = child_path(folder, name);
    // Read with flag 0, which follows links: a link to a folder is walked as a folder, and a link
    // whose target is gone ends the walk with this error.
    struct stat info {};
    // Relative to the open folder: the system does not walk the whole path again for every file.
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, 0) != 0) {
      return make_error(fmt::format("cannot read the metadata of {}: {}", path, std::strerror(errno)));
    }
    if (!is_valid_utf8(name)) return make_error(fmt::format("the name of {} is not valid UTF-8", path));
    if (is_listed(SKIP_FILES, name) || holds(walk.excluded_files, name)) continue;
    const bool is_folder = S_ISDIR(info.st_mode);
    // The folder lists are asked only for folders, so a plain file that happens to carry one of
    // these names is still packed.
    if (is_folder && (is_listed(SKIP_DIRS, name) || holds(walk.excluded_folders, name))) continue;
    if (refused_link(walk, ::dirfd(dir.get()), *entry, path)) continue;
    // Taken from the followed metadata, so a link to a folder has the same identity as the folder
    // itself.
    const FileIdentity identity{info.st_dev, info.st_ino};
    // With the prefix "a/b" and the name "c.txt" this gives "a/b/c.txt"; an empty prefix gives the
    // bare name, without a leading slash.
    const std::string entry_name = prefix.empty() ? std::string(name) : fmt::format("{}/{}", prefix, name);
    if (is_folder) {
      // Only the chain of open folders is searched, so two links to the same folder side by side
      // are both packed; the error is kept for a folder that would contain itself.
      if (std::find(walk.ancestors.begin(), walk.ancestors.end(), identity) != walk.ancestors.end()) {
        return make_error(fmt::format("{} leads back to a folder that holds it (a symbolic-link cycle)", path));
      }
      // The folder's own entry goes in ahead of its content, which also keeps empty folders in the
      // archive. The trailing slash is how zip marks a folder.
      if (Status added = walk.packer.add_folder(entry_name + "/"); !added) return added;
      if (walk.options.walked != nullptr) walk.options.walked->push_back(WalkedEntry{entry_name + "/", 0});
      walk.ancestors.push_back(identity);
      Status inner = walk_folder(walk, path, entry_name);
      // Popped before the result is looked at, so the chain is back to this folder's own state on
      // failure as well.
      walk.ancestors.pop_back();
      if (!inner) return inner;
    } else {
      // Compared by identity rather than by path, so the archive is recognised under another name
      // too. Without this the walk would pack the archive into itself.
      if (walk.options.output && *walk.options.output == identity) continue;
      // What the archive must hold for this file, as the tree had it when it was walked.
      const std::uint64_t size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
      if (walk.options.walked != nullptr) walk.options.walked->push_back(WalkedEntry{entry_name, size});
      if (Status added = walk.packer.add_file(entry_name, ::dirfd(dir.get()), entry->d_name, path); !added) {
        return added;
      }
    }
  }
}

}  // namespace

Status zip_dir(const std::string& folder, EntryPacker& packer, const std::string& prefix,
               const std::optional<std::vector<std::string>>& excluded_folders,
               const std::optional<std::vector<std::string>>& excluded_files, const WalkOptions& options) {
  Walk walk{packer, excluded_folders, excluded_files, options, {}};
  struct stat info {};
  // The top folder counts as an ancestor, so a link back to it is caught the first time it is met.
  // A missing folder adds nothing here and is reported by opendir in walk_folder.
  if (::stat(folder.c_str(), &info) == 0) walk.ancestors.push_back(FileIdentity{info.st_dev, info.st_ino});
  return walk_folder(walk, folder, prefix);
}

}  // namespace vellumark
