// GLib's log records through the logging seam.
#include "platform/log/glib_log_bridge.hpp"

#include <atomic>
#include <mutex>
#include <string_view>

#include <glib.h>

#include "platform/log/log_sink.hpp"

namespace vellumark {
namespace {

// Feeds GLib's structured log records into log_record, taking the domain and message from each
// record's fields. After logging, an error or fatal record also goes to the hook held in this
// atomic, where null means no hook. The writer is installed through a once_flag, so repeated calls
// leave it alone.
std::atomic<FatalToolkitRecordHook> fatal_hook{nullptr};

LogLevel level_of(GLogLevelFlags flags) {
  // The most severe bit is tested first, and flags with no known level bit fall through to debug.
  if ((flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0) return LogLevel::error;
  if ((flags & G_LOG_LEVEL_WARNING) != 0) return LogLevel::warn;
  if ((flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) != 0) return LogLevel::info;
  return LogLevel::debug;
}

GLogWriterOutput write_to_sink(GLogLevelFlags flags, const GLogField* fields, gsize count, gpointer) {
  std::string_view domain = "glib";
  std::string_view message;
  for (gsize i = 0; i < count; ++i) {
    const std::string_view key = fields[i].key;
    // GLib marks zero-terminated text with a negative length; other fields could not be read as C
    // strings.
    if (fields[i].length >= 0 || fields[i].value == nullptr) {
      continue;  // not a text field
    }
    if (key == "GLIB_DOMAIN") {
      domain = static_cast<const char*>(fields[i].value);
    } else if (key == "MESSAGE") {
      message = static_cast<const char*>(fields[i].value);
    }
  }
  try {
    log_record(level_of(flags), domain, message);
  } catch (...) {
    // A C callback: nothing may leave it.
  }
  if ((flags & (G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL)) != 0) {
    if (FatalToolkitRecordHook hook = fatal_hook.load()) hook(domain, message);
  }
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void on_fatal_toolkit_record(FatalToolkitRecordHook hook) { fatal_hook.store(hook); }

void route_toolkit_log_to_log_sink() {
  static std::once_flag once;
  std::call_once(once, [] { g_log_set_writer_func(write_to_sink, nullptr, nullptr); });
}

}  // namespace vellumark
