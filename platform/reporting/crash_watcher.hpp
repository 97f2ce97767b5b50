// The watcher role: serves the crash channel, dumps a crashed application and sends the dump.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/reporting/client.hpp"

namespace vellumark::reporting {

struct CrashWatcherOptions {
  std::chrono::milliseconds stale_timeout{5'000};  // ends after this long without a message
  std::chrono::milliseconds flush_timeout{15'000};
  std::filesystem::path temp_dir;  // empty: the system's temporary folder
};

// Serves the channel for the process that started this one (its parent) and refuses every
// other connection. Serves until the stale time-out passes or one crash has been handled (dumped,
// sent through `client` as a fatal event with the dump attached, and the file removed). Fails
// only when the channel cannot be served at all (a path too long, an unsafe folder, a bind
// that fails). Removes the socket, and its folder when empty, before it returns.
Status serve_crash_channel(std::string_view socket_path, Client& client, const CrashWatcherOptions& options = {});

// The text of a crash signal, as the event's exception shows it: "SIGSEGV", "SIGABRT", ...
std::string_view crash_signal_name(int signal);

}  // namespace vellumark::reporting
