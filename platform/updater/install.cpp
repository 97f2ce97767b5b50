// The install step: a temporary file beside the executable, renamed over it.
#include "platform/updater/install.hpp"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/base/fd.hpp"

namespace vellumark::updater {
namespace {

namespace fs = std::filesystem;

// Gives 16 hex digits for 8 random bytes; the buffer has a 17th place for the terminating NUL that
// sodium_bin2hex writes. The library must be initialised before this runs, which
// check_install_folder and replace_executable do in their first statement.
std::string random_suffix() {
  std::uint8_t bytes[8];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

Result<UniqueFd> open_folder(const fs::path& folder) {
  // O_DIRECTORY makes the open fail for anything but a folder. The descriptor then anchors the
  // create, rename and unlink calls, so they act on one and the same folder even if its path
  // changes meanwhile.
  auto opened = open_fd(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (!opened) return make_error(fmt::format("cannot open the install folder {}: {}", folder.string(), opened.error().message));
  return opened;
}

// A new file in the folder that is removed again unless it is kept.
class TemporaryFile {
 public:
  static Result<TemporaryFile> create(int folder_fd, const std::string& name, const fs::path& folder) {
    // O_EXCL refuses a name that already exists instead of overwriting it, and mode 0600 keeps
    // other users out until replace_executable sets the final mode.
    auto opened = openat_fd(folder_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (!opened) {
      return make_error(fmt::format("the install folder {} cannot be written: {}", folder.string(), opened.error().message));
    }
    return TemporaryFile(folder_fd, name, std::move(*opened));
  }
  TemporaryFile(TemporaryFile&& other) noexcept
      : folder_fd_(other.folder_fd_), name_(std::move(other.name_)), fd_(std::move(other.fd_)), kept_(other.kept_) {
    // The moved-from object must not delete the file that now belongs to the new one, so it is
    // marked as kept.
    other.kept_ = true;
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  ~TemporaryFile() {
    fd_.reset();
    // The folder descriptor is borrowed, not owned: it must stay open until this destructor has
    // run. The callers ensure that by declaring folder_fd before the TemporaryFile, as locals are
    // destroyed in reverse order.
    if (!kept_) ::unlinkat(folder_fd_, name_.c_str(), 0);
  }

  UniqueFd& fd() { return fd_; }
  const std::string& name() const { return name_; }
  void keep() { kept_ = true; }

 private:
  TemporaryFile(int folder_fd, std::string name, UniqueFd fd)
      : folder_fd_(folder_fd), name_(std::move(name)), fd_(std::move(fd)) {}

  int folder_fd_;
  std::string name_;
  UniqueFd fd_;
  bool kept_ = false;
};

std::string temporary_name(const fs::path& executable, std::string_view purpose) {
  return fmt::format(".{}.{}-{}", executable.filename().string(), purpose, random_suffix());
}

// Copies in pieces of up to 1 MiB, with offsets counted from 0 rather than from the descriptor's
// current position, which the download has left at the end. For a size of 2.5 MiB the pieces are
// 1, 1 and 0.5 MiB; a size of 0 copies nothing and succeeds.
Status copy_package(int package_fd, std::uint64_t size, int out_fd) {
  std::vector<std::uint8_t> buffer(1 << 20);
  std::uint64_t offset = 0;
  while (offset < size) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
    auto got = pread_full(package_fd, std::span(buffer.data(), wanted), offset);
    if (!got) return make_error(fmt::format("cannot read the downloaded update: {}", got.error().message));
    if (*got != wanted) return make_error("the downloaded update is shorter than expected");
    if (Status wrote = write_all(out_fd, std::span<const std::uint8_t>(buffer.data(), wanted)); !wrote) {
      return make_error(fmt::format("cannot write the new executable: {}", wrote.error().message));
    }
    offset += wanted;
  }
  return ok_status();
}

}  // namespace

Result<fs::path> resolve_installed_executable() {
  std::error_code error;
  // Once the file has been replaced, Linux reports this link with " (deleted)" appended, so a call
  // after an install would not give a usable path.
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error) return make_error(fmt::format("cannot find the running executable: {}", error.message()));
  return path;
}

Status check_install_folder(const fs::path& executable) {
  if (sodium_init() < 0) return make_error("cannot start libsodium");
  const fs::path folder = executable.parent_path();
  auto folder_fd = open_folder(folder);
  if (!folder_fd) return folder_fd.error();
  // Creating a real file is the test itself, as it also catches a read-only mount that permission
  // bits do not show. The probe is removed by its destructor on return.
  auto probe = TemporaryFile::create(folder_fd->get(), temporary_name(executable, "probe"), folder);
  if (!probe) return probe.error();
  return ok_status();
}

Status replace_executable(int package_fd, std::uint64_t size, const fs::path& executable) {
  if (sodium_init() < 0) return make_error("cannot start libsodium");
  const fs::path folder = executable.parent_path();
  struct stat old_file {};
  // The old file's owner and mode are taken before anything is written, so a missing executable
  // fails without leaving a new file.
  if (::stat(executable.c_str(), &old_file) != 0) {
    return make_error(fmt::format("cannot read the installed executable {}: {}", executable.string(),
                                  system_error_text(errno)));
  }
  auto folder_fd = open_folder(folder);
  if (!folder_fd) return folder_fd.error();
  auto temporary = TemporaryFile::create(folder_fd->get(), temporary_name(executable, "update"), folder);
  if (!temporary) return temporary.error();
  const int out = temporary->fd().get();

  if (Status copied = copy_package(package_fd, size, out); !copied) return copied;
  // The owner first: changing it clears set-id bits, which the mode then restores.
  if (::fchown(out, old_file.st_uid, old_file.st_gid) != 0 && errno != EPERM) {
    return make_error(fmt::format("cannot give the new executable its owner: {}", system_error_text(errno)));
  }
  // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100755 becomes
  // 0755. Unlike the mode given at creation, fchmod is not reduced by the umask.
  if (::fchmod(out, old_file.st_mode & 07777) != 0) {
    return make_error(fmt::format("cannot give the new executable its mode: {}", system_error_text(errno)));
  }
  // The content must reach the disk before the rename, or a power cut could leave the executable's
  // name on an incomplete file.
  if (::fsync(out) != 0) {
    return make_error(fmt::format("cannot flush the new executable: {}", system_error_text(errno)));
  }
  // Closing explicitly lets a late write error stop the install, which a destructor could not
  // report.
  if (Status closed = temporary->fd().close_now(); !closed) {
    return make_error(fmt::format("cannot write the new executable: {}", closed.error().message));
  }
  const std::string target = executable.filename().string();
  // Both names are in one folder and thus on one file system, where rename swaps the name in a
  // single step. A process running the old file keeps its open image.
  if (::renameat(folder_fd->get(), temporary->name().c_str(), folder_fd->get(), target.c_str()) != 0) {
    return make_error(fmt::format("cannot put the new executable in place: {}", system_error_text(errno)));
  }
  // The temporary name no longer exists now, so the destructor has nothing to remove; after a
  // failed rename this is not reached and the file is deleted.
  temporary->keep();
  // The rename is done; flushing the folder only makes it survive a power cut sooner, so its
  // failure does not undo the install.
  ::fsync(folder_fd->get());
  return ok_status();
}

}  // namespace vellumark::updater
