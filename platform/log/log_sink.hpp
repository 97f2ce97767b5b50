// The one seam through which native code logs; the log facility installs its writer here at start-up.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vellumark {

enum class LogLevel { error, warn, info, debug, trace };

std::string_view log_level_name(LogLevel level);

struct LogRecord {
  LogLevel level;
  std::string_view target;
  std::string_view message;
};

using LogSink = std::function<void(const LogRecord&)>;

// Replaces the sink and returns the one it replaced; an empty sink restores the default
// (one plain line per record on standard output). Safe from any thread.
LogSink set_log_sink(LogSink sink);

void log_record(LogLevel level, std::string_view target, std::string_view message);

template <typename... Args>
void log_error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log_record(LogLevel::error, target, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void log_warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log_record(LogLevel::warn, target, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void log_info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log_record(LogLevel::info, target, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void log_debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log_record(LogLevel::debug, target, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace vellumark
