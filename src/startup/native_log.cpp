// The native log facility.
#include "src/startup/native_log.hpp"

#include <fcntl.h>

#include <ctime>
#include <system_error>

#include <fmt/format.h>

namespace vellumark {
namespace {

namespace fs = std::filesystem;

// Opens the log file of a run and writes kept records to it and to the console as coloured lines.
// Opening makes the folder, moves an oversized file away and only then opens the descriptor,
// stopping at the first failure. Each record is filtered by level and target, formatted with the
// clock from the options, and written. The sink shares ownership of the log, which therefore lives
// at least as long as the sink does.
std::tm local_time(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

// The longest pattern used here gives 21 characters for a four-digit year, well within the buffer.
// Check a longer pattern against the 64 bytes, because the count that strftime returns is not
// looked at.
std::string format_local(std::chrono::system_clock::time_point at, const char* pattern) {
  const std::tm local = local_time(at);
  char text[64] = {};
  std::strftime(text, sizeof text, pattern, &local);
  return text;
}

// Gives the number that format_log_record puts into the terminal's colour sequence. A value
// outside the enumeration gets 0, which means no colour.
int level_colour(LogLevel level) {
  switch (level) {
    case LogLevel::error: return 31;
    case LogLevel::warn: return 33;
    case LogLevel::info: return 92;
    case LogLevel::debug: return 34;
    case LogLevel::trace: return 36;
  }
  return 0;
}

bool is_kept_level(LogLevel level) {
  return level == LogLevel::error || level == LogLevel::warn || level == LogLevel::info;
}

// A file above the limit goes to "<stem>_<date>_<time>.log"; when that name is taken, the file
// there goes to its name with ".bak" added first, and so on, so that nothing is overwritten.
Status move_oversized_aside(const fs::path& file, std::chrono::system_clock::time_point now) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  // A file that does not exist yet also sets the error, so an unreadable size counts as nothing to
  // move. A file of exactly 10,000,000 bytes stays in place.
  if (error || size <= LOG_FILE_LIMIT) {
    return ok_status();
  }
  const fs::path moved =
      file.parent_path() / (file.stem().string() + format_local(now, "_%Y-%m-%d_%H-%M-%S") + ".log");
  if (fs::exists(moved, error)) {
    fs::path backup = moved;
    do {
      backup += ".bak";
    } while (fs::exists(backup, error));
    // Has to come before the rename below, which would silently replace a file already at that
    // name.
    fs::rename(moved, backup, error);
    if (error) {
      return make_error(fmt::format("cannot move {} aside: {}", moved.string(), error.message()));
    }
  }
  fs::rename(file, moved, error);
  if (error) {
    return make_error(fmt::format("cannot move {} aside: {}", file.string(), error.message()));
  }
  return ok_status();
}

}  // namespace

std::string native_log_file_name(std::chrono::system_clock::time_point start) {
  return "vellumark-" + format_local(start, "%Y-%m-%d_%H-%M-%S") + ".log";
}

bool filter_log_target(LogLevel, std::string_view target) { return !target.starts_with("mdns_sd"); }

std::string format_log_record(const LogRecord& record, std::chrono::system_clock::time_point at) {
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
  // The time pattern leaves its last bracket open so that the milliseconds fit inside: "[14:07:09"
  // and 42 give "[14:07:09.042]". The remainder is negative for a time before 1970, so 1000 is
  // added: -250 becomes 750.
  return fmt::format("{}.{:03}][\x1b[{}m{}\x1b[0m][VELLUMARK] {}", format_local(at, "[%Y-%m-%d][%H:%M:%S"),
                     millis < 0 ? millis + 1000 : millis, level_colour(record.level), log_level_name(record.level),
                     record.message);
}

Result<std::shared_ptr<NativeLog>> NativeLog::open(NativeLogOptions options) {
  std::error_code error;
  fs::create_directories(options.logs_dir, error);
  if (error) {
    return make_error(fmt::format("cannot create the logs folder {}: {}", options.logs_dir.string(), error.message()));
  }
  fs::path file = options.logs_dir / options.file_name;
  if (Status moved = move_oversized_aside(file, options.now()); !moved) {
    return moved.error();
  }
  // An existing file within the limit is continued, not truncated, and append mode puts each write
  // at the file's current end.
  auto fd = open_fd(file.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (!fd) {
    return make_error(fmt::format("cannot open the log file {}: {}", file.string(), fd.error().message));
  }
  // The constructor is private and out of reach of make_shared, hence the plain new.
  return std::shared_ptr<NativeLog>(new NativeLog(std::move(options), std::move(file), std::move(fd.value())));
}

NativeLog::NativeLog(NativeLogOptions options, fs::path file, UniqueFd fd)
    : options_(std::move(options)), file_(std::move(file)), fd_(std::move(fd)) {}

void NativeLog::write(const LogRecord& record) {
  if (!is_kept_level(record.level) || !filter_log_target(record.level, record.target)) {
    return;
  }
  std::string line = format_log_record(record, options_.now());
  line += '\n';
  // One lock over both outputs keeps lines from mixing and gives the console and the file the same
  // order. The line is formatted before it, so threads wait only for the output.
  std::lock_guard lock(write_mutex_);
  if (options_.console != nullptr) {
    std::fwrite(line.data(), 1, line.size(), options_.console);
    // Flushed with each line, so that none is left in the stdio buffer if the process ends
    // abruptly.
    std::fflush(options_.console);
  }
  (void)write_all(fd_.get(), line);
}

LogSink native_log_sink(std::shared_ptr<NativeLog> log) {
  return [log = std::move(log)](const LogRecord& record) { log->write(record); };
}

}  // namespace vellumark
