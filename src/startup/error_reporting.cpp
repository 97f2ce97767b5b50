// Options and before-send hook of the application's error-report client.
#include "src/startup/error_reporting.hpp"

#include "src/startup/release_name.hpp"

#include <cstdlib>

#include "platform/log/log_sink.hpp"
#include "platform/reporting/http_transport.hpp"
#include "platform/reporting/settings.hpp"
#include "src/startup/release_name.hpp"

namespace vellumark {
namespace {

// Builds the options of the error-report client and starts it, with a hook that strips the host
// name from an event before it is sent. The hook erases one field by its key, then walks the JSON
// tree: a string equal to the name is removed from its parent, and a longer one has the name
// replaced inside it. Case is folded for ASCII letters only, so other bytes must match exactly. If
// the client cannot be created, a second one is made with an empty endpoint.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The name must not survive anywhere in a text either (a message, a path, a URL). A name of
// fewer than four characters would match ordinary words, so only whole values are removed then.
constexpr std::size_t MIN_REPLACED_NAME = 4;

// Searches a lowercased copy but cuts from the original, so the text that stays keeps its case.
// Folding ASCII letters changes no lengths, so an offset means the same in both. With the name
// "mybox", "At MyBox/x" matches at 3, copying resumes at 8, and the result is "At [redacted]/x".
std::string replace_name(std::string text, std::string_view name) {
  if (name.size() < MIN_REPLACED_NAME) return text;
  std::string lowered = text;
  for (auto& c : lowered) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  std::string lowered_name(name);
  for (auto& c : lowered_name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  std::string out;
  std::size_t from = 0;
  for (auto at = lowered.find(lowered_name); at != std::string::npos; at = lowered.find(lowered_name, from)) {
    out.append(text, from, at - from);
    out += "[redacted]";
    from = at + name.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

// Walks the event; answers false when `value` is the name itself and must be removed.
bool scrub_value(Json& value, std::string_view name) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (equals_ignoring_case(text, name)) return false;
    // A different text that is no longer than the name cannot contain it. replace_name works on
    // its own copy, so the reference into value is finished with before value is assigned.
    if (text.size() > name.size()) value = replace_name(text, name);
    return true;
  }
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end();) {
      if (!scrub_value(it.value(), name)) {
        // Erasing invalidates the iterator, so the walk continues from the one that erase returns
        // and advances by itself only when the member stays.
        it = value.erase(it);
      } else {
        ++it;
      }
    }
  } else if (value.is_array()) {
    for (auto it = value.begin(); it != value.end();) {
      if (!scrub_value(*it, name)) {
        it = value.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Numbers, booleans and null arrive here untouched. A container whose members were all removed
  // stays, as an empty one.
  return true;
}

}  // namespace

std::string error_report_dsn() {
  if (const char* value = std::getenv("VELLUMARK_ERROR_REPORT_DSN")) return value;
  return std::string(reporting::built_in_error_report_dsn());
}

std::string error_report_environment() {
  const char* value = std::getenv("SENTRY_ENVIRONMENT");
  return value && *value ? value : "production";
}

Json scrub_event_before_send(Json event) { return scrub_event_before_send(std::move(event), reporting::machine_name()); }

Json scrub_event_before_send(Json event, std::string_view host_name) {
  // Erasing by key needs an object, so any other value goes back as it came.
  if (!event.is_object()) return event;
  event.erase("server_name");
  // An empty name would equal every empty string in the event and remove it.
  if (!host_name.empty()) scrub_value(event, host_name);
  return event;
}

reporting::ClientOptions error_reporting_options(bool session_tracking) {
  reporting::ClientOptions options;
  options.dsn = error_report_dsn();
  options.release = RELEASE_NAME();
  options.environment = error_report_environment();
  options.sample_rate = 1.0;
  options.max_breadcrumbs = 100;
  options.before_send = [](Json event) { return std::optional<Json>(scrub_event_before_send(std::move(event))); };
  options.auto_session_tracking = session_tracking;
  options.transport = reporting::make_http_transport();
  return options;
}

std::shared_ptr<reporting::Client> start_error_reporting(bool session_tracking) {
  auto options = error_reporting_options(session_tracking);
  // Passed without a move, because the retry below needs the options again.
  auto client = reporting::Client::create(options);
  if (client) return std::move(client.value());
  log_error("reporting", "error reporting is off: {}", client.error().message);
  // The retry relies on create accepting an empty endpoint, as its result is unwrapped without a
  // check.
  options.dsn.clear();
  return std::move(reporting::Client::create(std::move(options)).value());
}

}  // namespace vellumark
