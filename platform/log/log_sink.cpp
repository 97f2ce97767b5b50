// The process-wide log sink and its default writer.
#include "platform/log/log_sink.hpp"

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace vellumark {
namespace {

// Passes each log record to a replaceable process-wide sink, or to this plain standard-output
// writer when none is set. The sink is a shared pointer guarded by a mutex. Setting one swaps the
// pointer and hands back the old function, so a caller can restore it later.
void write_plain_line(const LogRecord& record) {
  std::string line = fmt::format("[{}] {}: {}\n", log_level_name(record.level), record.target, record.message);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// LOG_SINK: replaced by the start-up thread (and by tests), read by every thread that logs.
std::mutex LOG_SINK_MUTEX;
std::shared_ptr<const LogSink> LOG_SINK;

}  // namespace

std::string_view log_level_name(LogLevel level) {
  switch (level) {
    case LogLevel::error: return "ERROR";
    case LogLevel::warn: return "WARN";
    case LogLevel::info: return "INFO";
    case LogLevel::debug: return "DEBUG";
    case LogLevel::trace: return "TRACE";
  }
  return "INFO";
}

LogSink set_log_sink(LogSink sink) {
  auto replacement = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
  std::lock_guard lock(LOG_SINK_MUTEX);
  auto previous = std::exchange(LOG_SINK, std::move(replacement));
  return previous ? *previous : LogSink{};
}

void log_record(LogLevel level, std::string_view target, std::string_view message) {
  std::shared_ptr<const LogSink> sink;
  {
    std::lock_guard lock(LOG_SINK_MUTEX);
    // The copied pointer keeps the sink alive if another thread replaces it now, and the call
    // happens after the lock ends, so a sink may itself log.
    sink = LOG_SINK;
  }
  const LogRecord record{level, target, message};
  if (sink) {
    (*sink)(record);
  } else {
    write_plain_line(record);
  }
}

}  // namespace vellumark
