// File-system commands over std::filesystem and POSIX files.
#include "platform/shell/services/fs_service.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/base/fd.hpp"
#include "platform/base/random.hpp"
#include "platform/shell/call_errors.hpp"
#include "platform/shell/path_glob.hpp"
#include "platform/shell/services/archive_entry.hpp"
#include "platform/shell/services/tree_move.hpp"

namespace vellumark::shell {
namespace {

namespace fs = std::filesystem;

CommandAnswer failure(std::string_view command, std::string_view path, std::string_view reason) {
  return CommandAnswer::of_error(fmt::format("failed to {} {}: {}", command, path, reason));
}

CommandAnswer errno_failure(std::string_view command, std::string_view path, int error) {
  return failure(command, path, system_error_text(error));
}

struct Request {
  const FsScope& scope;
  std::string_view command;
  const Json& args;
  std::span<const std::uint8_t> body;
  const FsServiceHooks& hooks;

  Result<std::string> text_arg(const char* key) const {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) {
      return make_error(invalid_args_text(key, command, "expected a string"));
    }
    return it->get<std::string>();
  }

  bool option(const char* key, bool fallback = false) const {
    auto options = args.find("options");
    if (options == args.end() || !options->is_object()) return fallback;
    auto it = options->find(key);
    return it != options->end() && it->is_boolean() ? it->get<bool>() : fallback;
  }

  Result<std::string> checked_path(const char* key, FsAccess access) const {
    auto path = text_arg(key);
    if (!path) return path.error();
    return scope.check(command, *path, access);
  }

  // For commands that act on a name itself (remove, lstat): the folder holding it is resolved,
  // its last component is not followed, so a link is handled as the link.
  Result<std::string> checked_name(const char* key, FsAccess access) const {
    auto given = text_arg(key);
    if (!given) return given.error();
    const fs::path name = fs::path(*given).filename();
    if (name.empty() || name == "." || name == "..") {
      return scope.check(command, *given, access);
    }
    auto folder = scope.check(command, fs::path(*given).parent_path().string(), access);
    if (!folder) return folder.error();
    std::string candidate = (fs::path(*folder) / name).string();
    if (auto allowed = scope.check_normal(command, candidate, access); !allowed) return allowed.error();
    return candidate;
  }
};

Json stat_record(const struct stat& info, bool is_link) {
  auto millis = [](const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
  };
  return Json{{"isFile", S_ISREG(info.st_mode) != 0},
              {"isDirectory", S_ISDIR(info.st_mode) != 0},
              {"isSymlink", is_link},
              {"size", static_cast<std::uint64_t>(info.st_size)},
              {"mtime", millis(info.st_mtim)},
              {"atime", millis(info.st_atim)},
              {"birthtime", nullptr},
              {"readonly", (info.st_mode & S_IWUSR) == 0},
              {"mode", static_cast<std::uint32_t>(info.st_mode)},
              {"uid", static_cast<std::uint32_t>(info.st_uid)},
              {"gid", static_cast<std::uint32_t>(info.st_gid)}};
}

CommandAnswer stat_path(const Request& request, bool follow_links) {
  auto path = follow_links ? request.checked_path("path", FsAccess::read) : request.checked_name("path", FsAccess::read);
  if (!path) return CommandAnswer::of_error(path.error().message);
  struct stat info {};
  if (::lstat(path->c_str(), &info) != 0) return errno_failure(request.command, *path, errno);
  const bool is_link = S_ISLNK(info.st_mode);
  if (follow_links && is_link && ::stat(path->c_str(), &info) != 0) {
    return errno_failure(request.command, *path, errno);
  }
  return CommandAnswer::of_value(stat_record(info, is_link));
}

CommandAnswer write_bytes(const Request& request, std::span<const std::uint8_t> bytes) {
  auto path = request.checked_path("path", FsAccess::write);
  if (!path) return CommandAnswer::of_error(path.error().message);
  int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
  flags |= request.option("append") ? O_APPEND : O_TRUNC;
  if (request.option("create", true)) flags |= O_CREAT;
  auto file = open_fd(path->c_str(), flags, 0644);
  if (!file) return failure(request.command, *path, file.error().message);
  if (auto written = write_all(file->get(), bytes); !written) {
    return failure(request.command, *path, written.error().message);
  }
  if (auto closed = file->close_now(); !closed) return failure(request.command, *path, closed.error().message);
  return CommandAnswer::of_value(nullptr);
}

// A name for the temporary file beside `target`: hidden, unique (a random version-4 UUID, as the
// pages named theirs), and ending in ".tmp", so that one left by a crash is known for what it is.
std::string temporary_name_beside(const fs::path& target) {
  return (target.parent_path() / fmt::format(".{}.{}.tmp", target.filename().string(), random_uuid())).string();
}

// The whole file or nothing: the bytes go to a temporary file in the same folder, which is then
// renamed over the target, so a crash or a second writer never leaves half a file, and a failure
// at any step leaves the old file as it was. One call in place of a write and a rename: a save
// follows every key typed into a name. The rename replaces the name itself, so whatever link
// stands there is judged, and replaced, as the link: a link left at a file's name (or planted
// there) never leads the write elsewhere, nor makes every later write of the file fail.
CommandAnswer write_bytes_atomically(const Request& request) {
  auto path = request.checked_name("path", FsAccess::write);
  if (!path) return CommandAnswer::of_error(path.error().message);
  const std::string temporary = temporary_name_beside(*path);
  if (auto allowed = request.scope.check_normal(request.command, temporary, FsAccess::write); !allowed) {
    return CommandAnswer::of_error(allowed.error().message);
  }
  // O_EXCL: the temporary file is always a new one, never a file or link that was there.
  auto file = open_fd(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (!file) return failure(request.command, *path, file.error().message);
  const auto give_up = [&](const std::string& reason) {
    ::unlink(temporary.c_str());
    return failure(request.command, *path, reason);
  };
  if (auto written = write_all(file->get(), request.body); !written) return give_up(written.error().message);
  if (auto closed = file->close_now(); !closed) return give_up(closed.error().message);
  if (::rename(temporary.c_str(), path->c_str()) != 0) return give_up(system_error_text(errno));
  return CommandAnswer::of_value(nullptr);
}

// A whole regular file. O_NONBLOCK: opening a named pipe, or a device that waits, must not
// hang the caller; anything but a regular file is refused before it is read.
Result<std::vector<std::uint8_t>> read_bytes(const std::string& path) {
  auto file = open_fd(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (!file) return file.error();
  std::vector<std::uint8_t> bytes;
  struct stat info {};
  if (::fstat(file->get(), &info) != 0) return make_error(system_error_text(errno));
  if (S_ISDIR(info.st_mode)) return make_error(system_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return make_error("not a regular file");
  if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    auto step = read_some(file->get(), buffer);
    if (!step) return step.error();
    if (*step == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + *step);
  }
  return bytes;
}

Result<std::uint64_t> byte_count_arg(const Request& request, const char* key) {
  auto it = request.args.find(key);
  const bool whole = it != request.args.end() && it->is_number_integer() &&
                     (it->is_number_unsigned() || it->get<std::int64_t>() >= 0);
  if (!whole) {
    return make_error(
        fmt::format("invalid args `{}` for command `{}`: expected a whole number of bytes", key, request.command));
  }
  return it->get<std::uint64_t>();
}

// A range of a regular file. The answer is sized by what the file holds, not by the length
// asked for, so a range past the end costs nothing.
CommandAnswer read_file_range(const Request& request) {
  auto offset = byte_count_arg(request, "offset");
  if (!offset) return CommandAnswer::of_error(offset.error().message);
  auto length = byte_count_arg(request, "length");
  if (!length) return CommandAnswer::of_error(length.error().message);
  if (*length > READ_RANGE_LIMIT) {
    return CommandAnswer::of_error(fmt::format("invalid args `length` for command `{}`: {} bytes is more than {}",
                                               request.command, *length, READ_RANGE_LIMIT));
  }
  auto path = request.checked_path("path", FsAccess::read);
  if (!path) return CommandAnswer::of_error(path.error().message);
  // O_NONBLOCK: opening a named pipe must not hang the caller; it changes nothing for files.
  auto file = open_fd(path->c_str(), O_RDONLY | O_NONBLOCK);
  if (!file) return failure(request.command, *path, file.error().message);
  struct stat info {};
  if (::fstat(file->get(), &info) != 0) return errno_failure(request.command, *path, errno);
  if (S_ISDIR(info.st_mode)) return errno_failure(request.command, *path, EISDIR);
  if (!S_ISREG(info.st_mode)) return failure(request.command, *path, "not a regular file");
  const auto file_size = static_cast<std::uint64_t>(info.st_size);
  const std::uint64_t available = *offset < file_size ? file_size - *offset : 0;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(*length, available)));
  auto got = pread_full(file->get(), bytes, *offset);
  if (!got) return failure(request.command, *path, got.error().message);
  bytes.resize(*got);
  return CommandAnswer::of_bytes(std::move(bytes));
}

// The texts of `linesContaining`, when it is given: a list of non-empty strings.
Result<std::optional<std::vector<std::string>>> line_keys_arg(const Request& request) {
  auto it = request.args.find("linesContaining");
  if (it == request.args.end()) return std::optional<std::vector<std::string>>();
  const auto refused = [&] {
    return make_error(invalid_args_text("linesContaining", request.command, "expected a list of non-empty strings"));
  };
  if (!it->is_array()) return refused();
  std::vector<std::string> keys;
  for (const Json& key : *it) {
    if (!key.is_string() || key.get_ref<const std::string&>().empty()) return refused();
    keys.push_back(key.get<std::string>());
  }
  return std::optional(std::move(keys));
}

// One entry of an archive, decoded here: the page names the archive, which the scopes check like
// any other read, and gets back only the entry, or with `linesContaining` only the entry's lines
// that hold one of those texts (a language file's names, without the whole file crossing over).
// With `within`, the entry is read out of that inner archive (an ".mcpack" of an ".mcaddon");
// with `list`, `entry` names an inner archive and the answer is its directory as JSON.
CommandAnswer read_archive_entry_of(const Request& request) {
  auto entry = request.text_arg("entry");
  if (!entry) return CommandAnswer::of_error(entry.error().message);
  std::optional<std::string> within;
  if (request.args.contains("within")) {
    auto given = request.text_arg("within");
    if (!given) return CommandAnswer::of_error(given.error().message);
    within = std::move(*given);
  }
  bool list = false;
  if (auto it = request.args.find("list"); it != request.args.end()) {
    if (!it->is_boolean()) return CommandAnswer::of_error(invalid_args_text("list", request.command, "expected a boolean"));
    list = it->get<bool>();
  }
  if (list && within) {
    return CommandAnswer::of_error(
        invalid_args_text("within", request.command, "a listing names its inner archive by `entry`"));
  }
  auto keys = line_keys_arg(request);
  if (!keys) return CommandAnswer::of_error(keys.error().message);
  auto path = request.checked_path("path", FsAccess::read);
  if (!path) return CommandAnswer::of_error(path.error().message);
  if (list) {
    auto listed = list_inner_archive(*path, *entry);
    if (!listed) return failure(request.command, *path, listed.error().message);
    return CommandAnswer::of_bytes(std::move(*listed));
  }
  auto bytes = within ? read_inner_archive_entry(*path, *within, *entry) : read_archive_entry(*path, *entry);
  if (!bytes) return failure(request.command, *path, bytes.error().message);
  if (*keys) return CommandAnswer::of_bytes(lines_containing(*bytes, **keys));
  return CommandAnswer::of_bytes(std::move(*bytes));
}

// The paths of one many-file request checked against the scopes, each folder resolved once: the
// files of a pack share a few folders, and resolving a path's links asks the kernel about every
// component of it, which was about a third of reading 10,000 skins back.
class ManyFileOpener {
 public:
  ManyFileOpener(const FsScope& scope, std::string_view command) : scope_(scope), command_(command) {}

  struct Opened {
    std::string path;  // the normal path, as FsScope::check answers it
    UniqueFd file;
  };

  // The file open for reading, or the text of why it is not: the refusal of the scopes, or the
  // failure to open it named by its normal path.
  Result<Opened> open(const std::string& asked) {
    if (auto quick = open_in_resolved_folder(asked)) return std::move(*quick);
    auto path = scope_.check(command_, asked, FsAccess::read);
    if (!path) return path.error();
    auto file = open_fd(path->c_str(), O_RDONLY | O_NONBLOCK);
    if (!file) return make_error(fmt::format("failed to {} {}: {}", command_, *path, file.error().message));
    return Opened{std::move(*path), std::move(*file)};
  }

 private:
  // The same path FsScope::check gives, when the last component is a plain name that is not a
  // link: the folder's normal form and that name. A name that is a link (refused by O_NOFOLLOW),
  // and every failure, goes the whole way instead, so that what is answered never differs.
  std::optional<Opened> open_in_resolved_folder(const std::string& asked) {
    const std::size_t slash = asked.rfind('/');
    if (!asked.starts_with('/') || slash == std::string::npos || asked.find('\0') != std::string::npos) {
      return std::nullopt;
    }
    const std::string name = asked.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const std::string folder = slash == 0 ? "/" : asked.substr(0, slash);
    auto known = folders_.find(folder);
    if (known == folders_.end()) {
      auto normal = normalize_path(folder);
      known = folders_.emplace(folder, normal ? std::move(*normal) : std::string()).first;
    }
    if (known->second.empty()) return std::nullopt;
    std::string path = known->second == "/" ? "/" + name : known->second + "/" + name;
    if (!scope_.check_normal(command_, path, FsAccess::read)) return std::nullopt;
    auto file = open_fd(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (!file) return std::nullopt;
    return Opened{std::move(path), std::move(*file)};
  }

  const FsScope& scope_;
  std::string_view command_;
  std::map<std::string, std::string, std::less<>> folders_;
};

// Many whole files in one answer, for pages that read thousands of small files (the skins of a
// pack), where one call per file costs far more than the reading. A file larger than the limit
// alone is answered as a failure, so that every answer holds at least one record.
CommandAnswer read_files_of(const Request& request) {
  auto paths = request.args.find("paths");
  if (paths == request.args.end() || !paths->is_array() ||
      !std::all_of(paths->begin(), paths->end(), [](const Json& path) { return path.is_string(); })) {
    return CommandAnswer::of_error(invalid_args_text("paths", request.command, "expected a list of strings"));
  }
  std::vector<std::uint8_t> answer;
  const auto put_u32 = [&answer](std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) answer.push_back(static_cast<std::uint8_t>(value >> shift));
  };
  const auto put_record = [&](std::uint32_t kind, std::span<const std::uint8_t> bytes) {
    put_u32(kind);
    put_u32(static_cast<std::uint32_t>(bytes.size()));
    answer.insert(answer.end(), bytes.begin(), bytes.end());
  };
  const auto put_failure = [&](const std::string& text) {
    put_record(1, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  constexpr std::uint64_t record_head = 8;
  ManyFileOpener opener(request.scope, request.command);
  for (const Json& given : *paths) {
    auto opened = opener.open(given.get_ref<const std::string&>());
    if (!opened) {
      put_failure(opened.error().message);
    } else {
      // The size is taken from the open file and the read keeps to it: a file that grows while it
      // is read (a log, a download) answers what it held when it was opened, not all it becomes.
      const std::string& path = opened->path;
      const int file = opened->file.get();
      const auto failed = [&](const std::string& text) {
        put_failure(fmt::format("failed to {} {}: {}", request.command, path, text));
      };
      struct stat info {};
      if (::fstat(file, &info) != 0) {
        failed(system_error_text(errno));
      } else if (S_ISDIR(info.st_mode)) {
        failed(system_error_text(EISDIR));
      } else if (!S_ISREG(info.st_mode)) {
        failed("not a regular file");
      } else if (const auto size = static_cast<std::uint64_t>(info.st_size); size > READ_RANGE_LIMIT) {
        put_failure(fmt::format("failed to {} {}: {} bytes is more than {}; read it alone", request.command, path,
                                size, READ_RANGE_LIMIT));
      } else if (!answer.empty() && answer.size() + record_head + size > READ_RANGE_LIMIT) {
        break;
      } else {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        auto got = pread_full(file, bytes, 0);
        if (!got) {
          failed(got.error().message);
        } else {
          bytes.resize(*got);
          put_record(0, bytes);
        }
      }
    }
    if (answer.size() >= READ_RANGE_LIMIT) break;
  }
  return CommandAnswer::of_bytes(std::move(answer));
}

CommandAnswer move_tree_of(const Request& request) {
  auto from = request.checked_name("from", FsAccess::write);
  if (!from) return CommandAnswer::of_error(from.error().message);
  auto to = request.checked_name("to", FsAccess::write);
  if (!to) return CommandAnswer::of_error(to.error().message);
  if (Status confined = request.scope.check_move(request.command, *from, *to); !confined) {
    return CommandAnswer::of_error(confined.error().message);
  }
  TreeMoveOptions options{"", request.hooks.after_tree_move_change};
  if (request.args.contains("displaced")) {
    auto displaced = request.checked_name("displaced", FsAccess::write);
    if (!displaced) return CommandAnswer::of_error(displaced.error().message);
    for (const std::string* other : {&*from, &*to}) {
      if (Status confined = request.scope.check_move(request.command, *other, *displaced); !confined) {
        return CommandAnswer::of_error(confined.error().message);
      }
    }
    options.displaced = std::move(*displaced);
  }
  auto moved = move_tree(*from, *to, options);
  if (!moved) return failure(request.command, *from, moved.error().message);
  return CommandAnswer::of_value(
      Json{{"placed", moved->placed}, {"whole", moved->whole}, {"displaced", moved->displaced}});
}

using Handler = std::function<CommandAnswer(const Request&)>;

const std::map<std::string_view, Handler>& handlers() {
  static const std::map<std::string_view, Handler> table{
      {"exists",
       [](const Request& r) {
         auto path = r.checked_path("path", FsAccess::read);
         if (!path) return CommandAnswer::of_error(path.error().message);
         struct stat info {};
         return CommandAnswer::of_value(::lstat(path->c_str(), &info) == 0);
       }},
      {"stat", [](const Request& r) { return stat_path(r, true); }},
      {"lstat", [](const Request& r) { return stat_path(r, false); }},
      {"size",
       [](const Request& r) {
         auto path = r.checked_path("path", FsAccess::read);
         if (!path) return CommandAnswer::of_error(path.error().message);
         std::error_code error;
         if (!fs::is_directory(*path, error)) {
           auto size = fs::file_size(*path, error);
           if (error) return failure(r.command, *path, error.message());
           return CommandAnswer::of_value(static_cast<std::uint64_t>(size));
         }
         std::uint64_t total = 0;
         for (fs::recursive_directory_iterator it(*path, error), end; !error && it != end; it.increment(error)) {
           if (it->is_regular_file(error)) total += it->file_size(error);
         }
         if (error) return failure(r.command, *path, error.message());
         return CommandAnswer::of_value(total);
       }},
      {"read_file",
       [](const Request& r) {
         if (r.args.contains("entry")) return read_archive_entry_of(r);
         if (r.args.contains("paths")) return read_files_of(r);
         if (r.args.contains("offset") || r.args.contains("length")) return read_file_range(r);
         auto path = r.checked_path("path", FsAccess::read);
         if (!path) return CommandAnswer::of_error(path.error().message);
         auto bytes = read_bytes(*path);
         if (!bytes) return failure(r.command, *path, bytes.error().message);
         return CommandAnswer::of_bytes(std::move(*bytes));
       }},
      {"read_text_file",
       [](const Request& r) {
         auto path = r.checked_path("path", FsAccess::read);
         if (!path) return CommandAnswer::of_error(path.error().message);
         auto bytes = read_bytes(*path);
         if (!bytes) return failure(r.command, *path, bytes.error().message);
         return CommandAnswer::of_value(std::string(bytes->begin(), bytes->end()));
       }},
      {"read_dir",
       [](const Request& r) {
         auto path = r.checked_path("path", FsAccess::read);
         if (!path) return CommandAnswer::of_error(path.error().message);
         std::error_code error;
         Json entries = Json::array();
         for (fs::directory_iterator it(*path, error), end; !error && it != end; it.increment(error)) {
           std::error_code kind_error;
           const bool is_link = it->is_symlink(kind_error);
           Json entry{{"name", it->path().filename().string()},
                      {"isDirectory", it->is_directory(kind_error)},
                      {"isFile", it->is_regular_file(kind_error)},
                      {"isSymlink", is_link}};
           // Where a link leads, resolved to the end, so a page can tell a link that stays in a
           // picked folder from one that leaves it; null when it leads nowhere.
           if (is_link) {
             std::error_code target_error;
             const fs::path target = fs::canonical(it->path(), target_error);
             entry["target"] = target_error ? Json(nullptr) : Json(target.string());
           }
           entries.push_back(std::move(entry));
         }
         if (error) return failure(r.command, *path, error.message());
         return CommandAnswer::of_value(std::move(entries));
       }},
      {"write_file", [](const Request& r) { return write_bytes(r, r.body); }},
      {"write_text_file",
       [](const Request& r) {
         // Text arrives either as bytes or as a "data" text argument.
         auto data = r.args.find("data");
         if (r.body.empty() && data != r.args.end() && data->is_string()) {
           const std::string& text = data->get_ref<const std::string&>();
           return write_bytes(r, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
         }
         return write_bytes(r, r.body);
       }},
      {"write_file_atomically", write_bytes_atomically},
      {"move_tree", move_tree_of},
      {"create",
       [](const Request& r) {
         auto path = r.checked_path("path", FsAccess::write);
         if (!path) return CommandAnswer::of_error(path.error().message);
         auto file = open_fd(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
         if (!file) return failure(r.command, *path, file.error().message);
         if (auto closed = file->close_now(); !closed) return failure(r.command, *path, closed.error().message);
         return CommandAnswer::of_value(nullptr);
       }},
      {"truncate",
       [](const Request& r) {
         auto path = r.checked_path("path", FsAccess::write);
         if (!path) return CommandAnswer::of_error(path.error().message);
         auto len = r.args.find("len");
         const std::int64_t length = len != r.args.end() && len->is_number_unsigned() ? len->get<std::int64_t>() : 0;
         if (::truncate(path->c_str(), length) != 0) return errno_failure(r.command, *path, errno);
         return CommandAnswer::of_value(nullptr);
       }},
      {"mkdir",
       [](const Request& r) {
         auto path = r.checked_path("path", FsAccess::write);
         if (!path) return CommandAnswer::of_error(path.error().message);
         std::error_code error;
         if (r.option("recursive")) {
           fs::create_directories(*path, error);
         } else if (!fs::create_directory(*path, error) && !error) {
           error = std::make_error_code(std::errc::file_exists);
         }
         if (error) return failure(r.command, *path, error.message());
         return CommandAnswer::of_value(nullptr);
       }},
      {"remove",
       [](const Request& r) {
         auto checked = r.checked_name("path", FsAccess::write);
         if (!checked) return CommandAnswer::of_error(checked.error().message);
         const std::string& path = *checked;
         std::error_code error;
         if (r.option("recursive")) {
           fs::remove_all(path, error);
         } else if (!fs::remove(path, error) && !error) {
           error = std::make_error_code(std::errc::no_such_file_or_directory);
         }
         if (error) return failure(r.command, path, error.message());
         return CommandAnswer::of_value(nullptr);
       }},
      // A rename moves and replaces names, never what a link at them leads to.
      {"rename",
       [](const Request& r) {
         auto from = r.checked_name("oldPath", FsAccess::write);
         if (!from) return CommandAnswer::of_error(from.error().message);
         auto to = r.checked_name("newPath", FsAccess::write);
         if (!to) return CommandAnswer::of_error(to.error().message);
         if (::rename(from->c_str(), to->c_str()) != 0) return errno_failure(r.command, *from, errno);
         return CommandAnswer::of_value(nullptr);
       }},
      {"copy_file",
       [](const Request& r) {
         auto from = r.checked_path("fromPath", FsAccess::read);
         if (!from) return CommandAnswer::of_error(from.error().message);
         auto to = r.checked_path("toPath", FsAccess::write);
         if (!to) return CommandAnswer::of_error(to.error().message);
         std::error_code error;
         fs::copy_file(*from, *to, fs::copy_options::overwrite_existing, error);
         if (error) return failure(r.command, *from, error.message());
         return CommandAnswer::of_value(nullptr);
       }},
  };
  return table;
}

}  // namespace

bool is_long_fs_command(std::string_view command, const Json& args) {
  if (command == "read_text_file" || command == "write_file_atomically" || command == "move_tree") return true;
  if (command == "remove" && args.is_object()) {
    auto options = args.find("options");
    if (options == args.end() || !options->is_object()) return false;
    auto recursive = options->find("recursive");
    return recursive != options->end() && recursive->is_boolean() && recursive->get<bool>();
  }
  return command == "read_file" && !(args.is_object() && (args.contains("offset") || args.contains("length")));
}

CommandAnswer call_fs_service(const FsScope& scope, std::string_view command, const Json& args,
                              std::span<const std::uint8_t> body, const FsServiceHooks& hooks) {
  const Json no_args = Json::object();
  const Request request{scope, command, args.is_object() ? args : no_args, body, hooks};
  auto handler = handlers().find(command);
  if (handler == handlers().end()) {
    return CommandAnswer::of_error(fmt::format("plugin:fs|{} is not supported", command));
  }
  try {
    return handler->second(request);
  } catch (const std::exception& failure_reason) {
    return failure(command, "", failure_reason.what());
  } catch (...) {
    return failure(command, "", "unexpected failure");
  }
}

}  // namespace vellumark::shell
