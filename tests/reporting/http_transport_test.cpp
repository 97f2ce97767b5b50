// The real HTTP transport against collectors on 127.0.0.1: one that stores, one that is down,
// one that never answers.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/log/log_sink.hpp"
#include "platform/reporting/client.hpp"
#include "platform/reporting/http_transport.hpp"
#include "tests/reporting/collector.hpp"

namespace vellumark::reporting {
namespace {

using namespace std::chrono_literals;

// Drives a client over the real HTTP transport and checks what a local endpoint receives and how
// long a bad endpoint can hold the caller. client_for builds the client for each test. One test
// reads a session and a crash event back from a storing collector; the others time flush() and
// close() against a port with no listener and a collector that never answers. In the silent case
// the failure logged by the transport tells the test that the hanging transfer has ended.
std::shared_ptr<Client> client_for(const std::string& dsn, bool sessions = false) {
  ClientOptions options;
  options.dsn = dsn;
  options.release = "app@1.0.8";
  options.auto_session_tracking = sessions;
  options.transport = make_http_transport();
  options.close_timeout = 500ms;
  return Client::create(std::move(options)).value();
}

TEST(HttpTransport, CollectorReceivesTheEnvelopeWithItsHeaders) {
  testing::Collector collector;
  auto client = client_for(collector.dsn(), true);
  CaptureHint hint;
  // The length of 8 is given because the payload holds a zero byte; built from the pointer alone,
  // the string would stop after "MDMP". The line breaks inside it check that the envelope is split
  // by length and not by line.
  hint.attachments.push_back({"x.dmp", std::string("MDMP\0\n\r\n", 8), "event.minidump"});
  const std::string id = client->capture_event(Json{{"level", "fatal"}}, std::move(hint));
  ASSERT_TRUE(client->flush(10s));
  ASSERT_TRUE(collector.wait_for(2, 5s));

  const auto requests = collector.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/42/envelope/");
    EXPECT_EQ(request.headers.at("content-type"), "application/x-sentry-envelope");
    EXPECT_EQ(request.headers.at("content-length"), std::to_string(request.body.size()));
    EXPECT_EQ(request.headers.at("x-sentry-auth"),
              "Sentry sentry_version=7, sentry_client=vellumark.native/1.0.8, "
              "sentry_key=e12d836b15bb49d7bbf99e64295d995b");
    // With an Expect header the sender could wait for an interim reply before it sends the body.
    EXPECT_EQ(request.headers.count("expect"), 0u);
  }
  // The index fixes the order of arrival too: the session comes first, then the event.
  auto session = parse_envelope(requests[0].body).value();
  EXPECT_EQ(session.items.at(0).headers["type"], "session");
  auto crash = parse_envelope(requests[1].body).value();
  EXPECT_EQ(crash.headers["event_id"], id);
  // The items are the event, its attachment and a session update, which says "crashed" because the
  // event's level is fatal.
  ASSERT_EQ(crash.items.size(), 3u);
  EXPECT_EQ(crash.items[1].payload, std::string("MDMP\0\n\r\n", 8));
  EXPECT_EQ(Json::parse(crash.items[2].payload)["status"], "crashed");
}

TEST(HttpTransport, DownEndpointBlocksNothing) {
  auto client = client_for("http://k@127.0.0.1:" + std::to_string(testing::closed_port()) + "/1", true);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) EXPECT_NE(client->capture_message("nobody listens"), "");
  // True here means that nothing is left waiting, not that anything was delivered.
  EXPECT_TRUE(client->flush(10s));
  client->close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
}

TEST(HttpTransport, SilentEndpointIsBoundedByFlushAndClose) {
  // The transfer left hanging by close() ends when the collector goes away; the test waits for
  // that so that the detached transport thread is not still running when the process exits.
  std::mutex mutex;
  std::condition_variable ended;
  bool transfer_failed = false;
  set_log_sink([&](const LogRecord& record) {
    if (record.message.find("failed") == std::string_view::npos) return;
    std::lock_guard lock(mutex);
    transfer_failed = true;
    ended.notify_all();
  });
  {
    testing::Collector collector(testing::Collector::Mode::never_answer);
    auto client = client_for(collector.dsn());
    client->capture_message("into the void");
    ASSERT_TRUE(collector.wait_for(1, 5s));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client->flush(200ms));
    client->close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  }
  std::unique_lock lock(mutex);
  EXPECT_TRUE(ended.wait_for(lock, 10s, [&] { return transfer_failed; }));
  // The sink locks this mutex too, so it must be free during the pause for any later record.
  lock.unlock();
  std::this_thread::sleep_for(200ms);
  // The sink refers to locals of this test, so it has to be removed before they go.
  set_log_sink({});
}

}  // namespace
}  // namespace vellumark::reporting
