// The error-report client: a scope (tags, breadcrumbs), events, release-health sessions and
// envelopes handed to a transport thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"
#include "platform/base/version.hpp"
#include "platform/reporting/dsn.hpp"
#include "platform/reporting/envelope.hpp"
#include "platform/reporting/personal_data.hpp"
#include "platform/reporting/transport.hpp"

namespace vellumark::reporting {

inline constexpr std::string_view CLIENT_NAME = "vellumark.native/" VELLUMARK_VERSION_TEXT;

// Gets every event just before it is sent; an empty answer drops the event.
using BeforeSend = std::function<std::optional<Json>(Json event)>;

struct ClientOptions {
  std::string dsn;  // empty: the client is off and sends nothing
  std::string release;
  std::string environment = "production";
  double sample_rate = 1.0;
  std::size_t max_breadcrumbs = 100;
  BeforeSend before_send;
  bool auto_session_tracking = false;  // one release-health session from create() to close()
  Transport transport;
  std::size_t queue_capacity = 64;
  std::chrono::milliseconds close_timeout{2'000};
  // The folder every report is scrubbed of; unset: the running user's home folder.
  std::optional<std::string> home_folder;
};

struct Attachment {
  std::string filename;
  std::string bytes;
  std::string attachment_type = "event.attachment";  // "event.minidump" for crash dumps
};

enum class SessionStatus { ok, exited, crashed, abnormal };

// A release-health session as another process needs to know it to end it.
struct SessionInfo {
  std::string sid;
  std::chrono::system_clock::time_point started;
  int errors = 0;
};

// What travels with one event only.
struct CaptureHint {
  std::vector<Attachment> attachments;
  std::vector<std::string> without_tags;  // scope tags left off this event
  // A session of another process (the crashed application's) that this event ends as crashed.
  std::optional<SessionInfo> crashed_session;
};

class Client {
 public:
  // Fails only on a malformed address; an empty one gives a client that is off.
  static Result<std::shared_ptr<Client>> create(ClientOptions options);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool enabled() const { return worker_ != nullptr; }
  const ClientOptions& options() const { return options_; }

  // Fills in what the event lacks (id, time, release, environment, platform, host, scope), runs
  // the sample rate and the before-send hook, and queues it. Answers the event id, or "" when
  // the event was not queued.
  std::string capture_event(Json event, CaptureHint hint = {});
  std::string capture_message(std::string_view message, std::string_view level = "info");

  void add_breadcrumb(Json breadcrumb);
  std::vector<Json> breadcrumbs() const;
  void set_tag(std::string key, std::string value);
  void remove_tag(std::string_view key);

  // Sends an envelope made elsewhere (a page's client). Its event items still go through the
  // before-send hook, and its header names this client's endpoint.
  Status send_envelope_bytes(std::string_view bytes);
  // Queues an envelope, scrubbed of personal data (PersonalDataRules); false when the queue is
  // full or the client is off.
  bool send_envelope(Envelope envelope);

  // Waits until everything queued so far has been handed to the endpoint; false on time-out.
  bool flush(std::chrono::milliseconds timeout);
  // Ends the session (exited, unless it crashed), sends what it can within the close time-out
  // and stops the transport thread.
  void close();

  std::size_t dropped_envelopes() const;
  // The running session, when there is one and it has not ended.
  std::optional<SessionInfo> session_info() const;

 private:
  struct Session {
    std::string sid;
    std::chrono::system_clock::time_point started;
    SessionStatus status = SessionStatus::ok;
    int errors = 0;
    bool init = true;
    bool ended = false;
  };

  explicit Client(ClientOptions options);
  Json prepare_event(Json event, const CaptureHint& hint) const;
  std::optional<EnvelopeItem> session_update_item(std::string_view level);
  EnvelopeItem session_item_locked(std::chrono::system_clock::time_point now);
  EnvelopeItem crashed_session_item(const SessionInfo& session) const;
  void end_session(SessionStatus status);
  Json envelope_headers(std::string_view event_id) const;
  bool sampled();

  ClientOptions options_;
  PersonalDataRules personal_data_;
  std::optional<Dsn> dsn_;
  std::unique_ptr<TransportWorker> worker_;
  mutable std::mutex mutex_;
  std::deque<Json> breadcrumbs_;
  std::map<std::string, std::string, std::less<>> tags_;
  std::optional<Session> session_;
  bool closed_ = false;
};

// The computer's name as the system reports it; "" when unknown.
std::string machine_name();

}  // namespace vellumark::reporting
