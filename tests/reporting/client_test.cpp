// The client with a recording transport: what events and sessions carry, and the limits.
#include <gtest/gtest.h>

#include "platform/reporting/client.hpp"
#include "tests/reporting/fake_transport.hpp"

namespace vellumark::reporting {
namespace {

using testing::FakeTransportLog;
using namespace std::chrono_literals;

// Runs the client against a transport that only records, then reads back request URLs, headers and
// parsed envelope bodies. Sending happens apart from the calling thread: a capture call queues an
// envelope and returns its event id, or an empty string when nothing was queued. The test and the
// transport share one log, so a test calls flush or close before it looks at what was recorded.
// Tests that need other settings change the prepared options before the client is created.
constexpr const char* DSN = "https://e12d836b15bb49d7bbf99e64295d995b@reports.example.org/42";

ClientOptions options_with(std::shared_ptr<FakeTransportLog> log) {
  ClientOptions options;
  options.dsn = DSN;
  options.release = "app@1.0.8";
  options.environment = "staging";
  options.transport = testing::fake_transport(std::move(log));
  return options;
}

// EXPECT_TRUE is used because gtest's ASSERT macros return without a value and so do not compile
// in a function that returns one. The error text is only read when creation failed.
std::shared_ptr<Client> make_client(ClientOptions options) {
  auto client = Client::create(std::move(options));
  EXPECT_TRUE(client) << client.error().message;
  return client.value();
}

TEST(Client, EventCarriesReleaseEnvironmentScopeAndGoesToTheEnvelopeUrl) {
  auto log = std::make_shared<FakeTransportLog>();
  auto client = make_client(options_with(log));
  client->set_tag("event.process", "crash-reporter");
  client->set_tag("kept", "yes");
  client->add_breadcrumb({{"category", "ui"}, {"message", "clicked"}});
  const std::string id = client->capture_message("hello", "warning");
  ASSERT_EQ(id.size(), 32u);
  // Waits for the queued envelope to pass through the transport; without it the log could still be
  // empty below.
  ASSERT_TRUE(client->flush(5s));

  ASSERT_EQ(log->requests.size(), 1u);
  const auto& request = log->requests[0];
  // The URL is built from the DSN: its host stays, the project 42 moves into the path, and the key
  // before the @ is left out of the URL and sent in X-Sentry-Auth instead.
  EXPECT_EQ(request.url, "https://reports.example.org/api/42/envelope/");
  // Compared as one ordered list, so an extra, missing or reordered header fails the test.
  // Content-Length is taken from the recorded body, whose size the test does not fix.
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Content-Type", "application/x-sentry-envelope"},
      {"Content-Length", std::to_string(request.body.size())},
      {"X-Sentry-Auth",
       "Sentry sentry_version=7, sentry_client=vellumark.native/1.0.8, sentry_key=e12d836b15bb49d7bbf99e64295d995b"}};
  EXPECT_EQ(request.headers, headers);

  auto envelope = parse_envelope(request.body).value();
  EXPECT_EQ(envelope.headers["event_id"], id);
  EXPECT_EQ(envelope.headers["dsn"], DSN);
  ASSERT_EQ(envelope.items.size(), 1u);
  EXPECT_EQ(envelope.items[0].headers["type"], "event");
  const Json event = Json::parse(envelope.items[0].payload);
  EXPECT_EQ(event["event_id"], id);
  EXPECT_EQ(event["level"], "warning");
  EXPECT_EQ(event["message"]["formatted"], "hello");
  EXPECT_EQ(event["release"], "app@1.0.8");
  EXPECT_EQ(event["environment"], "staging");
  EXPECT_EQ(event["platform"], "native");
  // Comparing the whole object also shows that the client adds no tags of its own.
  EXPECT_EQ(event["tags"], (Json{{"event.process", "crash-reporter"}, {"kept", "yes"}}));
  ASSERT_EQ(event["breadcrumbs"]["values"].size(), 1u);
  EXPECT_EQ(event["breadcrumbs"]["values"][0]["message"], "clicked");
}

TEST(Client, HintLeavesTagsOffOneEventAndAttachesFiles) {
  auto log = std::make_shared<FakeTransportLog>();
  auto client = make_client(options_with(log));
  client->set_tag("event.process", "crash-reporter");
  CaptureHint hint;
  // The hint applies to this event alone. The tag stays in the client's scope, which the later
  // "after" message proves by still carrying it.
  hint.without_tags = {"event.process"};
  // The length 6 is given because the bytes contain a NUL; built from the bare literal, the string
  // would end after "MDMP".
  hint.attachments.push_back({"abc.dmp", std::string("MDMP\0\1", 6), "event.minidump"});
  client->capture_event(Json{{"level", "fatal"}}, std::move(hint));
  client->capture_message("after");
  ASSERT_TRUE(client->flush(5s));

  auto envelopes = log->envelopes();
  ASSERT_EQ(envelopes.size(), 2u);
  const Json crash = Json::parse(envelopes[0].items[0].payload);
  // The removed tag was the only one, so the tags key itself must be absent, not present with an
  // empty object.
  EXPECT_FALSE(crash.contains("tags"));
  ASSERT_EQ(envelopes[0].items.size(), 2u);
  EXPECT_EQ(envelopes[0].items[1].headers["filename"], "abc.dmp");
  EXPECT_EQ(envelopes[0].items[1].headers["attachment_type"], "event.minidump");
  EXPECT_EQ(envelopes[0].items[1].payload, std::string("MDMP\0\1", 6));
  EXPECT_EQ(Json::parse(envelopes[1].items[0].payload)["tags"]["event.process"], "crash-reporter");
}

TEST(Client, BeforeSendSeesEveryEventAndMayDropIt) {
  auto log = std::make_shared<FakeTransportLog>();
  auto options = options_with(log);
  // The hook gets the event by value, and what it returns is what is sent. Returning nullopt drops
  // the event, and the capture call then gives an empty id.
  options.before_send = [](Json event) -> std::optional<Json> {
    if (event["message"]["formatted"] == "drop me") return std::nullopt;
    event.erase("server_name");
    event["seen"] = true;
    return event;
  };
  auto client = make_client(std::move(options));
  EXPECT_EQ(client->capture_message("drop me"), "");
  EXPECT_NE(client->capture_message("keep me"), "");
  ASSERT_TRUE(client->flush(5s));
  auto envelopes = log->envelopes();
  ASSERT_EQ(envelopes.size(), 1u);
  const Json event = Json::parse(envelopes[0].items[0].payload);
  EXPECT_EQ(event["seen"], true);
  EXPECT_FALSE(event.contains("server_name"));
}

TEST(Client, SampleRateZeroSendsNothing) {
  auto log = std::make_shared<FakeTransportLog>();
  auto options = options_with(log);
  options.sample_rate = 0.0;
  auto client = make_client(std::move(options));
  // Twenty tries, so that a sampler letting even some events through at rate 0 would be likely to
  // show.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(client->capture_message("x"), "");
  ASSERT_TRUE(client->flush(5s));
  EXPECT_TRUE(log->requests.empty());
}

TEST(Client, KeepsOnlyTheNewestBreadcrumbs) {
  auto log = std::make_shared<FakeTransportLog>();
  auto client = make_client(options_with(log));
  for (int i = 0; i < 130; ++i) client->add_breadcrumb({{"message", std::to_string(i)}});
  // A breadcrumb that is not a JSON object must be ignored. Were it stored, it would be the last
  // entry and push out "30".
  client->add_breadcrumb(Json("not a record"));
  const auto crumbs = client->breadcrumbs();
  // The default limit keeps 100 of 130, so the first 130 - 100 = 30 are gone and "30" to "129"
  // remain in order.
  ASSERT_EQ(crumbs.size(), 100u);
  EXPECT_EQ(crumbs.front()["message"], "30");
  EXPECT_EQ(crumbs.back()["message"], "129");
  // The test supplied only a message, so the client stamps the time itself.
  EXPECT_TRUE(crumbs.back().contains("timestamp"));
}

TEST(Client, FullQueueDropsNewEnvelopesAndFlushHonoursItsTimeLimit) {
  auto log = std::make_shared<FakeTransportLog>();
  // Makes the transport block inside its send, which keeps the first envelope in flight until
  // release is called.
  log->hold = true;
  auto options = options_with(log);
  options.queue_capacity = 3;
  auto client = make_client(std::move(options));
  EXPECT_NE(client->capture_message("on the wire"), "");
  // The first envelope must have left the queue before it is filled. Otherwise it would hold one
  // of the three places and the third "queued" message would be refused.
  ASSERT_TRUE(log->wait_entered(1, 5s));
  for (int i = 0; i < 3; ++i) EXPECT_NE(client->capture_message("queued"), "");
  EXPECT_EQ(client->capture_message("one too many"), "");
  EXPECT_EQ(client->dropped_envelopes(), 1u);

  const auto start = std::chrono::steady_clock::now();
  // The transport is still held, so flush has to give up and return false. The 3 s bound is
  // generous to allow for a slow machine.
  EXPECT_FALSE(client->flush(100ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

  log->release();
  ASSERT_TRUE(client->flush(5s));
  // One envelope in flight plus three queued; the refused one is never sent.
  EXPECT_EQ(log->requests.size(), 4u);
}

TEST(Client, SessionStartsWithTheClientAndEndsAsExitedOnClose) {
  auto log = std::make_shared<FakeTransportLog>();
  auto options = options_with(log);
  options.auto_session_tracking = true;
  auto client = make_client(std::move(options));
  ASSERT_TRUE(client->flush(5s));
  ASSERT_EQ(log->requests.size(), 1u) << "the session is sent at once";
  ASSERT_TRUE(client->session_info());
  client->capture_message("handled", "error");
  client->close();
  // A second close must add nothing: the three envelopes are the start, the error and the exit.
  client->close();

  auto envelopes = log->envelopes();
  ASSERT_EQ(envelopes.size(), 3u);
  const Json start = Json::parse(envelopes[0].items[0].payload);
  EXPECT_EQ(envelopes[0].items[0].headers["type"], "session");
  EXPECT_EQ(start["init"], true);
  EXPECT_EQ(start["status"], "ok");
  EXPECT_EQ(start["errors"], 0);
  EXPECT_EQ(start["attrs"], (Json{{"release", "app@1.0.8"}, {"environment", "staging"}}));
  // A UUID with its hyphens has 36 characters, unlike the 32 of an event id.
  EXPECT_EQ(start["sid"].get<std::string>().size(), 36u);

  ASSERT_EQ(envelopes[1].items.size(), 2u) << "an error updates the session in the same envelope";
  const Json update = Json::parse(envelopes[1].items[1].payload);
  EXPECT_EQ(update["sid"], start["sid"]);
  // Only the first report of a session carries init; later ones refer to it by the same sid.
  EXPECT_FALSE(update.contains("init"));
  EXPECT_EQ(update["errors"], 1);
  EXPECT_EQ(update["status"], "ok");

  const Json end = Json::parse(envelopes[2].items[0].payload);
  EXPECT_EQ(end["status"], "exited");
  EXPECT_EQ(end["errors"], 1);
  EXPECT_EQ(end["started"], start["started"]);
  EXPECT_EQ(client->capture_message("after close"), "");
}

TEST(Client, FatalEventEndsTheSessionAsCrashed) {
  auto log = std::make_shared<FakeTransportLog>();
  auto options = options_with(log);
  options.auto_session_tracking = true;
  auto client = make_client(std::move(options));
  client->capture_event(Json{{"level", "fatal"}});
  client->close();
  auto envelopes = log->envelopes();
  ASSERT_EQ(envelopes.size(), 2u) << "no exited update after a crash";
  const Json crashed = Json::parse(envelopes[1].items[1].payload);
  EXPECT_EQ(crashed["status"], "crashed");
  // The fatal event itself counts as an error, so the session goes from 0 to 1.
  EXPECT_EQ(crashed["errors"], 1);
}

TEST(Client, CrashOfAnotherProcessEndsThatProcessSession) {
  auto log = std::make_shared<FakeTransportLog>();
  auto client = make_client(options_with(log));
  const auto started = std::chrono::system_clock::now() - 90s;
  CaptureHint hint;
  // Describes a session that began 90 seconds ago and already has 2 errors. The crash adds one,
  // hence the 3 expected below.
  hint.crashed_session = SessionInfo{"7d3e1f2a-0000-4000-8000-000000000001", started, 2};
  client->capture_event(Json{{"level", "fatal"}}, std::move(hint));
  ASSERT_TRUE(client->flush(5s));
  auto envelopes = log->envelopes();
  ASSERT_EQ(envelopes.size(), 1u);
  ASSERT_EQ(envelopes[0].items.size(), 2u);
  const Json session = Json::parse(envelopes[0].items[1].payload);
  EXPECT_EQ(session["sid"], "7d3e1f2a-0000-4000-8000-000000000001");
  EXPECT_EQ(session["status"], "crashed");
  EXPECT_EQ(session["errors"], 3);
  EXPECT_FALSE(session.contains("init"));
  // One second below the 90, to leave room for rounding of the times.
  EXPECT_GE(session["duration"].get<double>(), 89.0);
  EXPECT_EQ(session["attrs"], (Json{{"release", "app@1.0.8"}, {"environment", "staging"}}));
  EXPECT_FALSE(client->session_info()) << "this client tracks no session of its own";
}

TEST(Client, EmptyAddressTurnsReportingOffAndBadAddressIsAnError) {
  auto log = std::make_shared<FakeTransportLog>();
  auto options = options_with(log);
  options.dsn = "";
  options.auto_session_tracking = true;
  auto client = make_client(std::move(options));
  EXPECT_FALSE(client->enabled());
  EXPECT_EQ(client->capture_message("x"), "");
  // A client that is off still reports success for ready-made bytes and for flush, so callers need
  // no special case; the empty log shows that nothing went out.
  EXPECT_TRUE(client->send_envelope_bytes("{}\n{\"type\":\"event\"}\n{}\n"));
  EXPECT_TRUE(client->flush(1s));
  EXPECT_TRUE(log->requests.empty());

  auto bad = options_with(log);
  // This address has neither a scheme nor a key, so creation itself must fail instead of giving a
  // client that is off.
  bad.dsn = "reports.example.org/1";
  EXPECT_FALSE(Client::create(std::move(bad)));
}

}  // namespace
}  // namespace vellumark::reporting
