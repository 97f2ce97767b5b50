// Scope, events and release-health sessions of the error-report client.
#include "platform/reporting/client.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <exception>
#include <random>

#include <fmt/format.h>

#include "platform/log/log_sink.hpp"
#include "platform/reporting/ids.hpp"

namespace vellumark::reporting {
namespace {

// Fills events from the shared scope, tracks one release-health session and hands finished
// envelopes to the transport worker. An event passes capture_event's sample draw, prepare_event
// and the before-send hook, gains attachments and a session update, and ends in send_envelope,
// which also takes the envelopes of send_envelope_bytes. One mutex guards tags, breadcrumbs,
// session and closed flag; it is not recursive, so callers release it before send_envelope.
std::string_view session_status_name(SessionStatus status) {
  switch (status) {
    case SessionStatus::ok: return "ok";
    case SessionStatus::exited: return "exited";
    case SessionStatus::crashed: return "crashed";
    case SessionStatus::abnormal: return "abnormal";
  }
  return "ok";
}

Json os_context() {
  Json os = {{"name", "Linux"}};
  utsname names{};
  if (uname(&names) == 0) {
    os["kernel_version"] = names.release;
    os["build"] = names.version;
  }
  return os;
}

}  // namespace

std::string machine_name() {
  char buffer[256] = {};
  if (gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return buffer;
}

// An empty address leaves worker_ null, the state enabled() reports as off; breadcrumbs and tags
// are still collected then.
Result<std::shared_ptr<Client>> Client::create(ClientOptions options) {
  std::optional<Dsn> dsn;
  if (!options.dsn.empty()) {
    auto parsed = parse_dsn(options.dsn);
    if (!parsed) return parsed.error();
    dsn = std::move(parsed.value());
  }
  std::shared_ptr<Client> client(new Client(std::move(options)));
  client->dsn_ = std::move(dsn);
  if (client->dsn_) {
    client->worker_ = std::make_unique<TransportWorker>(client->options_.transport, client->options_.queue_capacity);
    if (client->options_.auto_session_tracking) {
      Envelope envelope;
      {
        // session_item_locked needs mutex_ held and send_envelope takes the same mutex, so the
        // lock ends with this block.
        std::lock_guard lock(client->mutex_);
        client->session_ = Session{new_uuid_hyphenated(), std::chrono::system_clock::now()};
        envelope.headers = client->envelope_headers({});
        envelope.items.push_back(client->session_item_locked(std::chrono::system_clock::now()));
      }
      client->send_envelope(std::move(envelope));
    }
  }
  return client;
}

// personal_data_ is built from options_, not from the moved-from parameter, so options_ has to
// stay declared before it in the class.
Client::Client(ClientOptions options)
    : options_(std::move(options)), personal_data_{options_.home_folder.value_or(this_users_home_folder())} {}

Client::~Client() { close(); }

Json Client::envelope_headers(std::string_view event_id) const {
  Json headers = Json::object();
  if (!event_id.empty()) headers["event_id"] = event_id;
  if (dsn_) headers["dsn"] = dsn_->original;
  headers["sent_at"] = format_timestamp(std::chrono::system_clock::now());
  headers["sdk"] = {{"name", "vellumark.native"}, {"version", APP_VERSION}};
  return headers;
}

// Call with mutex_ held and session_ set. Building an item clears init, so that mark goes out on
// the session's first item only; errors is the running total, not the increase since the last
// item.
EnvelopeItem Client::session_item_locked(std::chrono::system_clock::time_point now) {
  Session& session = *session_;
  const double duration = std::chrono::duration<double>(now - session.started).count();
  Json payload = {{"sid", session.sid}};
  if (session.init) payload["init"] = true;
  payload["started"] = format_timestamp(session.started);
  payload["timestamp"] = format_timestamp(now);
  payload["status"] = session_status_name(session.status);
  payload["errors"] = session.errors;
  payload["duration"] = duration;
  payload["attrs"] = {{"release", options_.release}, {"environment", options_.environment}};
  session.init = false;
  return make_json_item("session", payload);
}

// Describes another process's session, so it reads nothing of session_ and needs no lock. The
// crash counts as one more error: a session known with 2 errors is reported with 3.
EnvelopeItem Client::crashed_session_item(const SessionInfo& session) const {
  const auto now = std::chrono::system_clock::now();
  Json payload = {{"sid", session.sid},
                  {"started", format_timestamp(session.started)},
                  {"timestamp", format_timestamp(now)},
                  {"status", "crashed"},
                  {"errors", session.errors + 1},
                  {"duration", std::chrono::duration<double>(now - session.started).count()},
                  {"attrs", {{"release", options_.release}, {"environment", options_.environment}}}};
  return make_json_item("session", payload);
}

std::optional<SessionInfo> Client::session_info() const {
  std::lock_guard lock(mutex_);
  if (!session_ || session_->ended) return std::nullopt;
  return SessionInfo{session_->sid, session_->started, session_->errors};
}

// Counts an error against the running session and answers its item, to travel in the event's own
// envelope. Other levels, or a session that has ended, add nothing. From 0 errors, an error event
// gives status ok with 1; a fatal one gives crashed with 1 and closes the session.
std::optional<EnvelopeItem> Client::session_update_item(std::string_view level) {
  if (level != "error" && level != "fatal") return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!session_ || session_->ended) return std::nullopt;
  ++session_->errors;
  if (level == "fatal") {
    // A fatal event ends the run; the session must not later be reported as exited.
    session_->status = SessionStatus::crashed;
    session_->ended = true;
  }
  return session_item_locked(std::chrono::system_clock::now());
}

// ended is tested and set under one lock, so two callers cannot both report the end, and a session
// closed by a fatal event keeps its crashed status.
void Client::end_session(SessionStatus status) {
  Envelope envelope;
  {
    std::lock_guard lock(mutex_);
    if (!session_ || session_->ended) return;
    session_->status = status;
    session_->ended = true;
    envelope.headers = envelope_headers({});
    envelope.items.push_back(session_item_locked(std::chrono::system_clock::now()));
  }
  send_envelope(std::move(envelope));
}

// Rates at or beyond either end are settled without a draw. Otherwise the draw lies in [0, 1): at
// a rate of 0.25, 0.2 keeps the event and 0.25 drops it. The engine is per thread, so it needs no
// lock.
bool Client::sampled() {
  if (options_.sample_rate >= 1.0) return true;
  if (options_.sample_rate <= 0.0) return false;
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine) < options_.sample_rate;
}

// Defaults fill missing keys, so what the caller set wins, except for sdk, which is overwritten.
// The host and kernel lookups run before the lock, which is taken for copying the scope.
Json Client::prepare_event(Json event, const CaptureHint& hint) const {
  if (!event.is_object()) event = Json::object();
  if (!event.contains("event_id")) event["event_id"] = new_uuid_hex();
  if (!event.contains("timestamp")) event["timestamp"] = format_timestamp(std::chrono::system_clock::now());
  if (!event.contains("platform")) event["platform"] = "native";
  if (!event.contains("level")) event["level"] = "error";
  if (!event.contains("release") && !options_.release.empty()) event["release"] = options_.release;
  if (!event.contains("environment")) event["environment"] = options_.environment;
  // The host name is filled in like any client does, so that the before-send hook is the one
  // place that decides whether it leaves the process.
  if (!event.contains("server_name")) {
    if (std::string host = machine_name(); !host.empty()) event["server_name"] = host;
  }
  Json& contexts = event["contexts"];
  if (!contexts.is_object()) contexts = Json::object();
  if (!contexts.contains("os")) contexts["os"] = os_context();
  event["sdk"] = {{"name", "vellumark.native"}, {"version", APP_VERSION}};

  std::lock_guard lock(mutex_);
  Json tags = Json::object();
  // Scope tags go in first, so the event's own value wins, and without_tags is applied last,
  // whichever side set the key. With scope area=1 and page=2, an event with page=3 and area listed
  // in without_tags, page=3 is left.
  for (const auto& [key, value] : tags_) tags[key] = value;
  if (event.contains("tags") && event["tags"].is_object()) {
    for (const auto& [key, value] : event["tags"].items()) tags[key] = value;
  }
  for (const auto& key : hint.without_tags) tags.erase(key);
  if (tags.empty()) {
    event.erase("tags");
  } else {
    event["tags"] = std::move(tags);
  }
  // An event that brings its own breadcrumbs keeps them, unmixed with the scope's.
  if (!breadcrumbs_.empty() && !event.contains("breadcrumbs")) {
    Json values = Json::array();
    for (const auto& crumb : breadcrumbs_) values.push_back(crumb);
    event["breadcrumbs"] = {{"values", std::move(values)}};
  }
  return event;
}

// Sampling comes first, to spare dropped events the work. The hook runs with no lock held, so it
// may itself call add_breadcrumb or set_tag. If it throws or answers nothing, the event is dropped
// and the session's error count stays as it was.
std::string Client::capture_event(Json event, CaptureHint hint) {
  if (!enabled() || !sampled()) return {};
  Json prepared = prepare_event(std::move(event), hint);
  if (options_.before_send) {
    std::optional<Json> kept;
    try {
      kept = options_.before_send(std::move(prepared));
    } catch (const std::exception& e) {
      log_warn("reporting", "the before-send hook failed: {}", e.what());
      return {};
    }
    if (!kept) return {};
    prepared = std::move(*kept);
  }
  // Id and level are read after the hook, which may have changed them: an event lowered from error
  // to warning does not count against the session.
  const std::string event_id = prepared.value("event_id", std::string{});
  const std::string level = prepared.value("level", std::string{"error"});

  Envelope envelope;
  envelope.headers = envelope_headers(event_id);
  envelope.items.push_back(make_json_item("event", prepared));
  for (auto& attachment : hint.attachments) {
    envelope.items.push_back(make_attachment_item(std::move(attachment.filename), std::move(attachment.bytes),
                                                  attachment.attachment_type));
  }
  if (hint.crashed_session) {
    envelope.items.push_back(crashed_session_item(*hint.crashed_session));
  } else if (auto session = session_update_item(level)) {
    envelope.items.push_back(std::move(*session));
  }
  return send_envelope(std::move(envelope)) ? event_id : std::string{};
}

std::string Client::capture_message(std::string_view message, std::string_view level) {
  return capture_event(Json{{"level", level}, {"message", {{"formatted", message}}}});
}

void Client::add_breadcrumb(Json breadcrumb) {
  if (!breadcrumb.is_object() || options_.max_breadcrumbs == 0) return;
  if (!breadcrumb.contains("timestamp")) breadcrumb["timestamp"] = format_timestamp(std::chrono::system_clock::now());
  std::lock_guard lock(mutex_);
  // Adding before trimming keeps the newest: with a limit of 100, the 101st entry pushes out the
  // oldest.
  breadcrumbs_.push_back(std::move(breadcrumb));
  while (breadcrumbs_.size() > options_.max_breadcrumbs) breadcrumbs_.pop_front();
}

std::vector<Json> Client::breadcrumbs() const {
  std::lock_guard lock(mutex_);
  return {breadcrumbs_.begin(), breadcrumbs_.end()};
}

void Client::set_tag(std::string key, std::string value) {
  std::lock_guard lock(mutex_);
  tags_[std::move(key)] = std::move(value);
}

void Client::remove_tag(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto it = tags_.find(key); it != tags_.end()) tags_.erase(it);
}

// The page's events get neither the sample draw nor this client's scope. With a hook set, an
// unparsable event or a throwing hook refuses the whole envelope, while an event the hook declines
// is left out alone and the other items go on.
Status Client::send_envelope_bytes(std::string_view bytes) {
  if (!enabled()) return ok_status();
  auto parsed = parse_envelope(bytes);
  if (!parsed) return parsed.error();
  Envelope envelope = std::move(parsed.value());
  std::vector<EnvelopeItem> kept;
  for (auto& item : envelope.items) {
    if (item.headers.value("type", std::string{}) == "event" && options_.before_send) {
      Json event = Json::parse(item.payload, nullptr, false);
      if (event.is_discarded() || !event.is_object()) return make_error("envelope event is not a JSON object");
      std::optional<Json> result;
      try {
        result = options_.before_send(std::move(event));
      } catch (const std::exception& e) {
        return make_error(fmt::format("the before-send hook failed: {}", e.what()));
      }
      if (!result) continue;
      item.payload = dump_json(*result);
    }
    kept.push_back(std::move(item));
  }
  if (kept.empty()) return ok_status();
  envelope.items = std::move(kept);
  // The page's client names a placeholder endpoint; the request goes to ours, so say so.
  envelope.headers["dsn"] = dsn_->original;
  if (!send_envelope(std::move(envelope))) return make_error("the report queue is full");
  return ok_status();
}

// Every envelope of this client is queued here, so scrubbing covers events, sessions and page
// envelopes alike. It has to come before serializing, and the content length is taken from the
// finished body.
bool Client::send_envelope(Envelope envelope) {
  if (!enabled()) return false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
  }
  scrub_envelope(envelope, personal_data_);
  TransportRequest request;
  request.url = dsn_->envelope_url();
  request.body = serialize_envelope(envelope);
  request.headers = {{"Content-Type", "application/x-sentry-envelope"},
                     {"Content-Length", std::to_string(request.body.size())},
                     {"X-Sentry-Auth", dsn_->auth_header(CLIENT_NAME)}};
  return worker_->enqueue(std::move(request));
}

bool Client::flush(std::chrono::milliseconds timeout) { return !enabled() || worker_->flush(timeout); }

// send_envelope refuses once closed_ is set, so the session's last item must be queued before the
// flag, and the worker stops after both. A second call, such as the destructor's after an explicit
// close(), returns at the flag.
void Client::close() {
  if (!enabled()) return;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
  }
  end_session(SessionStatus::exited);
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  worker_->shutdown(options_.close_timeout);
}

std::size_t Client::dropped_envelopes() const { return enabled() ? worker_->dropped() : 0; }

}  // namespace vellumark::reporting
