// The application side of crash reporting: starts the watcher, keeps it alive, and hands it
// a crash from the signal handlers.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/result.hpp"

namespace vellumark::reporting {

struct CrashReporterOptions {
  std::string executable;           // the watcher's program; empty: this executable
  std::filesystem::path temp_dir;   // empty: the system's temporary folder
  std::chrono::milliseconds connect_timeout{3'000};
  std::chrono::milliseconds connect_retry{50};
  std::chrono::milliseconds keep_alive{2'500};
  // The application's session, ended as crashed by the watcher's report; empty when none.
  std::string session_id;
  std::chrono::system_clock::time_point session_started;
};

// Owns the watcher's connection, the keep-alive thread and the installed handlers. One per
// process; dropping it restores the previous handlers. The watcher is left to end by itself.
class CrashReporter {
 public:
  ~CrashReporter();
  CrashReporter(const CrashReporter&) = delete;
  CrashReporter& operator=(const CrashReporter&) = delete;

  pid_t watcher_pid() const;
  const std::filesystem::path& channel_path() const;

  struct State;

 private:
  friend Result<std::unique_ptr<CrashReporter>> start_crash_reporter(const CrashReporterOptions& options);
  explicit CrashReporter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Starts the watcher with "--crash-reporter-server=PATH", connects within the time limit,
// starts the pings and installs the handlers of SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT
// (on an alternate signal stack, which the calling thread gets here and threads made by
// start_thread get themselves) and std::terminate. Fails when a reporter is already running,
// the watcher cannot be started or it cannot be reached in time.
Result<std::unique_ptr<CrashReporter>> start_crash_reporter(const CrashReporterOptions& options = {});

}  // namespace vellumark::reporting
