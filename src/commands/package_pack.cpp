// The package_pack command.
#include "src/commands/package_pack.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "platform/base/fd.hpp"
#include "platform/base/utf8.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/zip/zip_writer.hpp"
#include "src/zip_utils/archive_check.hpp"
#include "src/zip_utils/entry_packer.hpp"
#include "src/zip_utils/zip_dir.hpp"

namespace vellumark {
namespace {

constexpr int DEFLATE_LEVEL = 6;
// More threads than this only add switching for the writer to wait on.
constexpr std::size_t MAX_COMPRESSION_THREADS = 16;

std::optional<std::string> real_path_of(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

bool is_inside_or_same(const std::string& path, const std::string& folder) {
  if (path == folder) return true;
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  return path.starts_with(prefix);
}

// Where the archive goes: its folder resolved to the real one, so that a name reached through
// links is compared by where it really lies.
struct OutputPlace {
  std::string folder;  // real path
  std::string name;
  bool existed = false;
  mode_t mode = 0;
  std::string path() const { return folder == "/" ? "/" + name : folder + "/" + name; }
};

// The file being written; removed unless it was put in place.
class TemporaryArchive {
 public:
  TemporaryArchive() = default;
  TemporaryArchive(const TemporaryArchive&) = delete;
  TemporaryArchive& operator=(const TemporaryArchive&) = delete;
  ~TemporaryArchive() {
    if (!path.empty()) ::unlink(path.c_str());
  }
  std::string path;
  UniqueFd fd;
};

// What stands at an output path that is neither a folder nor a regular file, for the refusal.
std::string_view kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  return "not a regular file";
}

// The mode a new file gets from the process's umask. The umask is read from the kernel's status
// of the process: setting it to read it back would race with the other threads creating files.
mode_t new_file_mode() {
  constexpr mode_t FALLBACK_UMASK = 022;
  mode_t mask = FALLBACK_UMASK;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value & 0777);
        break;
      }
    }
    std::fclose(status);
  }
  return 0666 & ~mask;
}

// The hidden name beside the output, short enough for one name of the folder whatever the
// output's length: "." + the output's name, cut on a character boundary, + the random suffix.
std::string temporary_name_pattern(const std::string& name) {
  constexpr std::size_t NAME_MAX_BYTES = 255;
  constexpr std::string_view SUFFIX = ".XXXXXX";
  const std::size_t room = NAME_MAX_BYTES - 1 - SUFFIX.size();
  return "." + std::string(utf8_prefix(name, room)) + std::string(SUFFIX);
}

void open_failure_line(bool existed) {
  std::fputs(existed ? "Error opening existing zip file\n" : "Error creating zip file\n", stderr);
}

Result<OutputPlace> place_output(const std::string& final_path) {
  OutputPlace place;
  struct stat existing {};
  place.existed = ::stat(final_path.c_str(), &existing) == 0;
  const auto fail = [&](std::string reason) -> Result<OutputPlace> {
    open_failure_line(place.existed);
    return make_error(fmt::format("cannot write the archive {}: {}", final_path, reason));
  };
  if (place.existed && S_ISDIR(existing.st_mode)) return fail(system_error_text(EISDIR));
  // The archive is renamed over the output: a pipe, a device or a socket would be replaced by it.
  if (place.existed && !S_ISREG(existing.st_mode)) return fail(fmt::format("it is {}", kind_of(existing.st_mode)));
  if (place.existed && ::access(final_path.c_str(), W_OK) != 0) return fail(system_error_text(errno));
  place.mode = place.existed ? existing.st_mode & 0777 : new_file_mode();
  const std::size_t slash = final_path.rfind('/');
  place.name = slash == std::string::npos ? final_path : final_path.substr(slash + 1);
  if (place.name.empty() || place.name == "." || place.name == "..") return fail(system_error_text(EISDIR));
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : final_path.substr(0, slash);
  auto real = real_path_of(folder);
  if (!real) return fail(system_error_text(errno));
  place.folder = std::move(*real);
  return place;
}

// A run killed while it wrote leaves its hidden temporary archive behind, as large as the package.
// The next run into the same place removes those: regular files of this user named as the packer
// names them for this output (its temporary name pattern with six letters or digits), nothing else.
// Runs do not overlap: one application per data folder, one packaging run at a time.
void remove_earlier_temporaries(const OutputPlace& place) {
  const std::string pattern = temporary_name_pattern(place.name);
  const std::string prefix = pattern.substr(0, pattern.size() - std::string_view("XXXXXX").size());
  auto folder = open_fd(place.folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (!folder) return;
  DIR* listing = ::fdopendir(::fcntl(folder->get(), F_DUPFD_CLOEXEC, 0));
  if (listing == nullptr) return;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view suffix = name.substr(prefix.size());
    if (!std::all_of(suffix.begin(), suffix.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
      continue;
    }
    struct stat info {};
    if (::fstatat(folder->get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    (void)::unlinkat(folder->get(), entry->d_name, 0);
  }
  ::closedir(listing);
}

Status create_temporary(const OutputPlace& place, TemporaryArchive& temporary) {
  // Hidden beside the target: the rename that puts it in place stays on one file system.
  std::string pattern = (place.folder == "/" ? std::string() : place.folder) + "/" + temporary_name_pattern(place.name);
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    open_failure_line(place.existed);
    return make_error(fmt::format("cannot write the archive in {}: {}", place.folder, system_error_text(error)));
  }
  temporary.path = std::move(pattern);
  temporary.fd.reset(fd);
  (void)::fchmod(fd, place.mode);
  return ok_status();
}

Status write_archive(const PackagePackArgs& args, const PackOptions& options, TemporaryArchive& temporary,
                     std::vector<WalkedEntry>& walked) {
  WalkOptions walk;
  if (struct stat info {}; ::fstat(temporary.fd.get(), &info) == 0) walk.output = identity_of(info);
  walk.may_follow_link = options.may_follow_link;
  walk.walked = &walked;
  const int writer_fd = ::fcntl(temporary.fd.get(), F_DUPFD_CLOEXEC, 0);
  if (writer_fd < 0) return make_error(fmt::format("cannot write the archive: {}", system_error_text(errno)));
  ZipWriteOptions entry_options;
  entry_options.stamp = dos_stamp(std::chrono::system_clock::now());
  ZipWriter writer(writer_fd, entry_options);
  Status packed = ok_status();
  {
    EntryPacker packer(writer, options.workers, DEFLATE_LEVEL);
    packed = zip_dir(args.path, packer, "", args.excluded_folders, args.excluded_files, walk);
    Status drained = packer.drain();
    if (packed) packed = drained;
  }
  Status finished = writer.finish();
  if (!packed) return packed;
  if (!finished) return finished;
  // On the disk before it replaces anything: a crash after the rename must not leave less.
  if (::fsync(temporary.fd.get()) != 0) {
    return make_error(fmt::format("cannot write the archive: {}", system_error_text(errno)));
  }
  if (Status closed = temporary.fd.close_now(); !closed) {
    return make_error(fmt::format("cannot write the archive: {}", closed.error().message));
  }
  return ok_status();
}

Status put_in_place(const OutputPlace& place, TemporaryArchive& temporary) {
  if (::rename(temporary.path.c_str(), place.path().c_str()) != 0) {
    return make_error(fmt::format("cannot put the archive in place: {}", system_error_text(errno)));
  }
  temporary.path.clear();
  // The new name itself reaches the disk with the folder.
  if (auto folder = open_fd(place.folder.c_str(), O_RDONLY | O_DIRECTORY)) (void)::fsync(folder->get());
  return ok_status();
}

// `opening` tells a failure to open the output, which has its own line on standard error.
Status run(const PackagePackArgs& args, const PackOptions& options, bool& opening) {
  opening = true;
  auto place = place_output(args.final_file_path);
  if (!place) return place.error();
  opening = false;
  // A tree that does not exist fails in the walk; only one that does can hold the output.
  if (auto tree = real_path_of(args.path); tree && is_inside_or_same(place->path(), *tree)) {
    return make_error(fmt::format("the archive {} would lie inside the folder it packs, {}", place->path(), *tree));
  }
  remove_earlier_temporaries(*place);
  TemporaryArchive temporary;
  if (Status created = create_temporary(*place, temporary); !created) {
    opening = true;
    return created;
  }
  std::vector<WalkedEntry> walked;
  if (Status written = write_archive(args, options, temporary, walked); !written) return written;
  if (Status whole = check_archive_holds(temporary.path, walked); !whole) return whole;
  return put_in_place(*place, temporary);
}

}  // namespace

unsigned default_compression_threads() {
  const std::size_t usable = runtime::usable_processor_count();
  return usable <= 1 ? 0 : static_cast<unsigned>(std::min(usable, MAX_COMPRESSION_THREADS));
}

Status package_pack(const PackagePackArgs& args) {
  return package_pack(args, PackOptions{default_compression_threads(), {}});
}

Status package_pack(const PackagePackArgs& args, const PackOptions& options) {
  bool opening = false;
  Status outcome = run(args, options, opening);
  if (!outcome && !opening) {
    std::fprintf(stderr, "Error writing zip file %s: %s\n", args.final_file_path.c_str(),
                 outcome.error().message.c_str());
  }
  return outcome;
}

}  // namespace vellumark
