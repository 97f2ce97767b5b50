// The application's use of the crash reporter and the watcher.
#include "src/startup/crash_reporter.hpp"

#include "platform/log/log_sink.hpp"
#include "platform/reporting/crash_channel.hpp"
#include "platform/reporting/crash_watcher.hpp"
#include "src/startup/error_reporting.hpp"

namespace vellumark {

// Tells from the command line whether a process is the watcher, runs that role through to its exit
// code, and starts the reporter for the application role. The watcher makes and closes a reporting
// client of its own, while the application passes in the one it already has, whose session id and
// start time are copied into the reporter's options.
std::optional<std::string> crash_watcher_channel(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i] ? argv[i] : "");
    if (arg.substr(0, reporting::CRASH_WATCHER_ARGUMENT.size()) != reporting::CRASH_WATCHER_ARGUMENT) continue;
    const auto equals = arg.find('=');
    if (equals == std::string_view::npos) continue;
    // Later equals signs belong to the path: "=/run/a=b" gives "/run/a=b". Nothing after the sign
    // gives an empty path, which still selects the watcher role.
    return std::string(arg.substr(equals + 1));
  }
  return std::nullopt;
}

int run_crash_watcher(std::string_view socket_path) {
  auto client = start_error_reporting(/*session_tracking=*/false);
  Status served = reporting::serve_crash_channel(socket_path, *client);
  // Closed before the result is examined, so that the failing path shuts the client down too.
  client->close();
  if (!served) {
    log_error("crash", "the crash watcher cannot run: {}", served.error().message);
    return 1;
  }
  return 0;
}

std::unique_ptr<reporting::CrashReporter> start_crash_reporter(const reporting::Client& client) {
  reporting::CrashReporterOptions options;
  if (auto session = client.session_info()) {
    options.session_id = session->sid;
    options.session_started = session->started;
  }
  auto reporter = reporting::start_crash_reporter(options);
  if (!reporter) {
    log_warn("crash", "crash reporting is off: {}", reporter.error().message);
    return nullptr;
  }
  return std::move(reporter.value());
}

}  // namespace vellumark
