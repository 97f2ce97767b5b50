// The two roles of the executable as far as crashes go: the application hands its crashes to
// a watcher process, and the watcher dumps and sends them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/reporting/client.hpp"
#include "platform/reporting/crash_handler.hpp"

namespace vellumark {

// The channel path when this process is the watcher: the text after the first equals sign of
// the first argument that begins with "--crash-reporter-server" and has one.
std::optional<std::string> crash_watcher_channel(int argc, const char* const* argv);

// The watcher role: serves the channel with an error-report client of its own (no session)
// until the application has been silent for 5,000 ms or one crash has been sent. Answers the
// exit code: 0, or 1 when the channel could not be served (the reason is logged).
int run_crash_watcher(std::string_view socket_path);

// The application role: starts the watcher and installs the crash handlers; the watcher's
// report of a crash also ends the client's session as crashed. When the watcher cannot be
// started or reached, logs why and answers null: the application runs on without crash reporting.
std::unique_ptr<reporting::CrashReporter> start_crash_reporter(const reporting::Client& client);

}  // namespace vellumark
