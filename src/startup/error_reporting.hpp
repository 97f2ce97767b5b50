// The application's error-report client: its options, its endpoint and its before-send hook.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/reporting/client.hpp"

namespace vellumark {

// The endpoint: the environment variable VELLUMARK_ERROR_REPORT_DSN when set (even to ""),
// else the build setting of the same name.
std::string error_report_dsn();

// The environment events carry: SENTRY_ENVIRONMENT when set and not empty, else "production".
std::string error_report_environment();

// Empties the machine-name field and removes the computer's name wherever else the event
// carries it; never drops an event.
Json scrub_event_before_send(Json event);
Json scrub_event_before_send(Json event, std::string_view host_name);

// The options of the client, the same in both roles; `session_tracking` is on in the
// application role only. The transport is the real HTTP one.
reporting::ClientOptions error_reporting_options(bool session_tracking);

// Starts the client (a release-health session begins when `session_tracking` is on). A
// malformed endpoint is logged and gives a client that sends nothing; never fails.
std::shared_ptr<reporting::Client> start_error_reporting(bool session_tracking = true);

}  // namespace vellumark
