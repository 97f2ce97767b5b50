// Writes unpacked entries below one folder and never outside it: each path component is opened
// relative to its parent with O_NOFOLLOW, so no symbolic link (in the archive's names or
// already in the folder) can lead a write elsewhere, and no file already there is written
// through when it is also reachable by another name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/fd.hpp"
#include "platform/base/result.hpp"
#include "platform/zip/zip_reader.hpp"

namespace vellumark {

// The file one entry is written into, always one made afresh for it.
struct TargetFile {
  UniqueFd fd;
  std::string leaf;
};

class UnpackTarget {
 public:
  // `archive` is the file being unpacked, which is never emptied or replaced.
  UnpackTarget(std::string root, FileIdentity archive);

  // The folder `components` below the root (the root itself for none), created with every
  // missing parent when `create` is true. The descriptor stays valid until the next call.
  // Errors carry the system's description of the failure.
  Result<int> folder(std::span<const std::string> components, bool create);

  // Creates the regular file `leaf` in the folder `folder_fd`. A file or symbolic link of that
  // name is unlinked first and the file made afresh: a link is never followed, a file with
  // other hard links keeps its content under those. A folder or special file of that name, and
  // the archive being unpacked, are refused.
  Result<TargetFile> create_file(int folder_fd, const std::string& leaf);

  // Closes the file.
  Status finish_file(TargetFile& file);

  // The root joined with the components by '/', for messages.
  std::string display_path(std::span<const std::string> components) const;

 private:
  Result<int> root_fd();

  std::string root_;
  FileIdentity archive_;
  UniqueFd root_fd_;
  // The folder the last call opened; archives list the files of one folder together.
  std::vector<std::string> cached_components_;
  UniqueFd cached_fd_;
};

// The bytes an unprivileged writer may still fill on the file system that holds `path`, or the
// nearest folder above it that exists (an unpacking target is created only as entries need it).
Result<std::uint64_t> available_bytes(const std::string& path);

}  // namespace vellumark
