// Link-proof creation of folders and files below a folder.
#include "src/copy_utils/confined_target.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vellumark {
namespace {

Error errno_error(int error_number) { return make_error(system_error_text(error_number)); }

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
// O_NONBLOCK: a pipe that takes the place of the file between the check and the open must not
// hold the open up.
constexpr int FILE_FLAGS = O_WRONLY | O_NOFOLLOW | O_NONBLOCK;

bool is_plain_file(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_nlink == 1; }

}  // namespace

Result<UniqueFd> open_child_folder(int parent_fd, const std::string& name) {
  // A later round follows the removal of a link, or of the folder by someone else meanwhile.
  for (int round = 0; round < 3; ++round) {
    // Making the folder first costs one call when it is new, the common case of a copy.
    if (::mkdirat(parent_fd, name.c_str(), 0777) != 0 && errno != EEXIST) return errno_error(errno);
    auto opened = openat_fd(parent_fd, name.c_str(), FOLDER_FLAGS);
    if (opened) return opened;
    struct stat info {};
    if (::fstatat(parent_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return errno_error(errno);
    }
    if (S_ISDIR(info.st_mode)) return opened.error();
    if (!S_ISLNK(info.st_mode)) return errno_error(ENOTDIR);
    if (::unlinkat(parent_fd, name.c_str(), 0) != 0 && errno != ENOENT) return errno_error(errno);
  }
  return errno_error(ELOOP);
}

Result<UniqueFd> create_child_file(int parent_fd, const std::string& name, std::optional<FileIdentity> keep) {
  for (int round = 0; round < 3; ++round) {
    // The common case, a name not yet taken, costs one call.
    auto created = openat_fd(parent_fd, name.c_str(), FILE_FLAGS | O_CREAT | O_EXCL, 0666);
    if (created) return created;
    struct stat info {};
    // Nothing of that name: the creation failed for a reason of its own (rights, a full disk).
    if (::fstatat(parent_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return created.error();
    if (S_ISDIR(info.st_mode)) return errno_error(EISDIR);
    if (keep && *keep == FileIdentity{info.st_dev, info.st_ino}) return UniqueFd();
    if (is_plain_file(info)) {
      auto existing = openat_fd(parent_fd, name.c_str(), FILE_FLAGS);
      if (!existing) return existing.error();
      struct stat opened {};
      if (::fstat(existing->get(), &opened) != 0) return errno_error(errno);
      // Checked again on the open file: the name may have changed hands since fstatat.
      if (is_plain_file(opened) && opened.st_dev == info.st_dev && opened.st_ino == info.st_ino) {
        if (::ftruncate(existing->get(), 0) != 0) return errno_error(errno);
        return existing;
      }
    }
    if (::unlinkat(parent_fd, name.c_str(), 0) != 0 && errno != ENOENT) return errno_error(errno);
  }
  return errno_error(EEXIST);
}

}  // namespace vellumark
