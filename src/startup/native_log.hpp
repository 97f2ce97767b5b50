// The native log facility: kept records as coloured lines on standard output and in the run's file.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/base/fd.hpp"
#include "platform/base/result.hpp"
#include "platform/log/log_sink.hpp"

namespace vellumark {

using LogClock = std::function<std::chrono::system_clock::time_point()>;

// Files above this size are moved aside when opened at start; the size is not looked at again.
inline constexpr std::uintmax_t LOG_FILE_LIMIT = 10'000'000;

// "vellumark-" and the local time as "%Y-%m-%d_%H-%M-%S", then ".log".
std::string native_log_file_name(std::chrono::system_clock::time_point start);

// False exactly for targets whose first seven characters are "mdns_sd".
bool filter_log_target(LogLevel level, std::string_view target);

// "[%Y-%m-%d][%H:%M:%S%.3f][", the level name in its colour, "][VELLUMARK] " and the message,
// at the local time AT. The target is never printed.
std::string format_log_record(const LogRecord& record, std::chrono::system_clock::time_point at);

struct NativeLogOptions {
  std::filesystem::path logs_dir;
  std::string file_name;
  LogClock now = [] { return std::chrono::system_clock::now(); };
  std::FILE* console = stdout;  // the standard output copy; null for none
};

class NativeLog {
 public:
  // Creates the folder, moves an oversized file of that name aside (never deleting anything)
  // and opens the file for appending.
  static Result<std::shared_ptr<NativeLog>> open(NativeLogOptions options);

  ~NativeLog() noexcept = default;
  NativeLog(const NativeLog&) = delete;
  NativeLog& operator=(const NativeLog&) = delete;

  // Drops records below info and filtered targets; writes the rest, one whole line each, to
  // both targets at once. Safe from any thread; a failed write is not reported.
  void write(const LogRecord& record);

  const std::filesystem::path& file() const { return file_; }

 private:
  NativeLog(NativeLogOptions options, std::filesystem::path file, UniqueFd fd);

  NativeLogOptions options_;
  std::filesystem::path file_;
  UniqueFd fd_;
  std::mutex write_mutex_;
};

// The sink to install with set_log_sink.
LogSink native_log_sink(std::shared_ptr<NativeLog> log);

}  // namespace vellumark
