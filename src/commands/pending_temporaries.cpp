// A record is a small file of its own: the device and inode of the temporary on the first line,
// its path after it (a path may hold any byte but NUL, line breaks included).
#include "src/commands/pending_temporaries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/base/fd.hpp"
#include "platform/log/log_sink.hpp"

namespace vellumark {
namespace {

// Shared by `record` and the sweep: the sweep deletes whatever file in the folder has this prefix,
// readable or not, and leaves other names alone.
constexpr std::string_view RECORD_PREFIX = "temporary-";
// A record is a line of numbers and a path: anything larger is not one of ours.
constexpr std::size_t RECORD_LIMIT = 8192;

struct Recorded {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string path;
};

// "2049 131\n/home/a/.b.zip.Ab12Cd" gives device 2049, inode 131 and the path after the first line
// break. The format is strict: from_chars skips no spaces, so a second space, a sign, an
// overflowing number or text after the inode yields nothing.
std::optional<Recorded> parse_record(const std::string& text) {
  const std::size_t line_end = text.find('\n');
  if (line_end == std::string::npos) return std::nullopt;
  Recorded recorded;
  const char* at = text.data();
  const char* end = text.data() + line_end;
  auto device = std::from_chars(at, end, recorded.device);
  if (device.ec != std::errc() || device.ptr == end || *device.ptr != ' ') return std::nullopt;
  auto inode = std::from_chars(device.ptr + 1, end, recorded.inode);
  if (inode.ec != std::errc() || inode.ptr != end) return std::nullopt;
  recorded.path = text.substr(line_end + 1);
  // A relative path would depend on the working directory, and a NUL would cut the name short when
  // it is passed to lstat and unlink.
  if (!recorded.path.starts_with('/') || recorded.path.find('\0') != std::string::npos) return std::nullopt;
  return recorded;
}

std::optional<std::string> read_record(int folder_fd, const char* name) {
  // Without O_NONBLOCK, opening a named pipe here would wait for a writer and hold up the start.
  // The type and size are then checked on the open descriptor, so they belong to the file that is
  // read.
  auto file = openat_fd(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!file) return std::nullopt;
  struct stat info {};
  if (::fstat(file->get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > static_cast<off_t>(RECORD_LIMIT)) {
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  auto got = read_full(file->get(), std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  if (!got) return std::nullopt;
  // If the file shrank after fstat, the unread tail would stay as NUL bytes and parse_record would
  // reject the path.
  text.resize(*got);
  return text;
}

// Only the very file recorded goes: a file made at that name since (a creator's own) is kept.
void remove_if_still_recorded(const Recorded& recorded) {
  const std::size_t slash = recorded.path.rfind('/');
  // Only hidden names qualify: "/home/a/.b.zip.Ab12Cd" passes, "/home/a/b.zip" and "/home/a/" do
  // not. parse_record has ensured a leading slash, so rfind finds one.
  if (slash + 1 >= recorded.path.size() || recorded.path[slash + 1] != '.') return;
  struct stat info {};
  // lstat looks at the name itself, so a symbolic link there fails the regular-file test instead
  // of standing for its target.
  if (::lstat(recorded.path.c_str(), &info) != 0) return;
  // Device and inode are compared together because inode numbers are unique only within one file
  // system.
  const bool same = S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                    static_cast<std::uint64_t>(info.st_dev) == recorded.device &&
                    static_cast<std::uint64_t>(info.st_ino) == recorded.inode;
  if (!same) return;
  if (::unlink(recorded.path.c_str()) == 0) {
    log_info("startup", "removed {}, left by a run that was killed", recorded.path);
  }
}

}  // namespace

std::filesystem::path pending_temporaries_folder(const std::filesystem::path& app_data) {
  return app_data / ".temporaries";
}

// The temporary must already be open, since its identity is taken from `fd`. Each early return
// hands back an empty object, whose destructor removes nothing.
PendingTemporary PendingTemporary::record(const std::filesystem::path& folder, const std::string& path, int fd) {
  PendingTemporary pending;
  struct stat info {};
  if (::fstat(fd, &info) != 0) return pending;
  // The error can be ignored: if the folder is still missing, mkostemp fails and ends the attempt.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  std::string name = (folder / fmt::format("{}XXXXXX", RECORD_PREFIX)).string();
  // mkostemp replaces the six X's inside `name`, which from here on is the record's real path.
  const int record_fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (record_fd < 0) return pending;
  UniqueFd record(record_fd);
  const std::string text = fmt::format("{} {}\n{}", static_cast<std::uint64_t>(info.st_dev),
                                       static_cast<std::uint64_t>(info.st_ino), path);
  // The close is checked too, as a write error may surface only there. An incomplete record is
  // deleted at once.
  if (!write_all(record.get(), text) || !record.close_now()) {
    ::unlink(name.c_str());
    return pending;
  }
  pending.record_ = std::move(name);
  return pending;
}

PendingTemporary::~PendingTemporary() {
  // A killed process never gets here, which is what leaves the record for the next sweep. A
  // moved-from object has an empty path and deletes nothing.
  if (!record_.empty()) ::unlink(record_.c_str());
}

void sweep_pending_temporaries(const std::filesystem::path& folder) {
  auto folder_fd = open_fd(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!folder_fd) return;
  // closedir closes the descriptor it was given, so the listing gets a duplicate and `folder_fd`
  // stays usable for the loop below.
  DIR* listing = ::fdopendir(::fcntl(folder_fd->get(), F_DUPFD_CLOEXEC, 0));
  if (listing == nullptr) return;
  // Names are copied out first, because readdir may reuse its entry and the folder should not
  // change while it is being listed.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with(RECORD_PREFIX)) names.emplace_back(name);
  }
  ::closedir(listing);
  for (const std::string& name : names) {
    // The temporary goes before its record: a run killed between the two leaves the record, and
    // the next sweep finds the file gone and clears it.
    if (auto text = read_record(folder_fd->get(), name.c_str())) {
      if (auto recorded = parse_record(*text)) remove_if_still_recorded(*recorded);
    }
    (void)::unlinkat(folder_fd->get(), name.c_str(), 0);
  }
}

}  // namespace vellumark
