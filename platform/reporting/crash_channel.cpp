// Paths and folders of the crash channel and the crash dumps.
#include "platform/reporting/crash_channel.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "platform/reporting/ids.hpp"

namespace vellumark::reporting {
namespace {

// Creates and checks the places crash reporting relies on: a private folder with a socket path in
// it, and the folder for dumps. make_crash_channel_path builds a path meant to meet the rules
// check_crash_channel_path tests: length, real folder, owner, no access for others.
// open_crash_folder works on an open descriptor instead and passes it to check_private_folder, so
// the folder inspected is the one answered.
Status check_private_folder(int fd, const std::string& shown) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return make_error(fmt::format("cannot inspect {}: {}", shown, std::strerror(errno)));
  if (!S_ISDIR(st.st_mode)) return make_error(fmt::format("{} is not a folder", shown));
  if (st.st_uid != geteuid()) return make_error(fmt::format("{} belongs to another user", shown));
  return ok_status();
}

}  // namespace

std::filesystem::path system_temp_folder() {
  const char* value = std::getenv("TMPDIR");
  return value && *value ? std::filesystem::path(value) : std::filesystem::path("/tmp");
}

Result<std::filesystem::path> make_crash_channel_path(const std::filesystem::path& temp) {
  // Measure before creating anything, so a too-long temporary folder leaves nothing behind. A
  // socket's path must fit its address, and a deep temporary folder would turn crash reporting
  // off: the user's runtime folder, then "/tmp", whose paths are short, take its place then.
  const std::string name = "temp-socket-" + new_uuid_hex();
  std::vector<std::filesystem::path> places{temp};
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    places.emplace_back(runtime);
  }
  places.emplace_back("/tmp");
  for (const std::filesystem::path& place : places) {
    // mkdtemp swaps the X's for as many characters, so the length measured here is the final one.
    // The part after the place takes 62 bytes: "/tmp" gives 66 and fits, while a place of 46 bytes
    // gives 108 and is passed over.
    if ((place / "vellumark-XXXXXX" / name).native().size() > MAX_SOCKET_PATH) continue;
    std::string folder = (place / "vellumark-XXXXXX").native();
    // mkdtemp writes the chosen name into the string itself, hence data(). A failure here ends the
    // search; only excess length moves on to the next place.
    if (mkdtemp(folder.data()) == nullptr) {
      return make_error(fmt::format("cannot create a private folder in {}: {}", place.native(), std::strerror(errno)));
    }
    return std::filesystem::path(folder) / name;
  }
  return make_error(fmt::format("crash channel path is too long (more than {} bytes) in {}", MAX_SOCKET_PATH,
                                temp.native()));
}

Status check_crash_channel_path(const std::filesystem::path& path) {
  if (path.native().size() > MAX_SOCKET_PATH) {
    return make_error(fmt::format("crash channel path is too long ({} bytes, at most {}): {}", path.native().size(),
                                  MAX_SOCKET_PATH, path.native()));
  }
  if (!path.has_parent_path() || path.filename().empty()) {
    return make_error(fmt::format("crash channel path has no folder: {}", path.native()));
  }
  const std::string folder = path.parent_path().native();
  struct stat st {};
  // lstat looks at the entry itself; stat would follow a symbolic link, and the check for one
  // below could not see it.
  if (lstat(folder.c_str(), &st) != 0) {
    return make_error(fmt::format("cannot inspect the crash channel folder {}: {}", folder, std::strerror(errno)));
  }
  if (S_ISLNK(st.st_mode)) return make_error(fmt::format("the crash channel folder {} is a symbolic link", folder));
  if (!S_ISDIR(st.st_mode)) return make_error(fmt::format("the crash channel folder {} is not a folder", folder));
  if (st.st_uid != geteuid()) return make_error(fmt::format("the crash channel folder {} belongs to another user", folder));
  // The mask picks the group and other bits: 0700 gives 0 and passes, 0750 gives 050 and is
  // refused.
  if ((st.st_mode & 077) != 0) {
    return make_error(fmt::format("the crash channel folder {} is open to other users (mode {:o})", folder,
                                  st.st_mode & 0777));
  }
  return ok_status();
}

Result<UniqueFd> open_crash_folder(const std::filesystem::path& temp) {
  const std::string folder = (temp / "Crashes").native();
  // An existing folder is accepted here and judged below, once it is open.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return make_error(fmt::format("cannot create the crash folder {}: {}", folder, std::strerror(errno)));
  }
  // O_NOFOLLOW refuses a symbolic link planted in place of the folder.
  auto fd = open_fd(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!fd) {
    return make_error(fmt::format("cannot open the crash folder {} (a symbolic link is refused): {}", folder,
                                  fd.error().message));
  }
  // Ownership is settled before the mode is touched. fchmod is needed even after mkdir, because an
  // existing folder may be wider and mkdir's mode passes through the umask.
  if (Status safe = check_private_folder(fd->get(), "the crash folder " + folder); !safe) return safe.error();
  if (fchmod(fd->get(), 0700) != 0) {
    return make_error(fmt::format("cannot make the crash folder {} private: {}", folder, std::strerror(errno)));
  }
  return fd;
}

}  // namespace vellumark::reporting
