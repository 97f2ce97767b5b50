// The bridge's commands: envelopes in every form a page can send, and breadcrumbs.
#include <gtest/gtest.h>

#include "platform/reporting/bridge.hpp"
#include "tests/reporting/fake_transport.hpp"

namespace vellumark::reporting {
namespace {

using testing::FakeTransportLog;
using namespace std::chrono_literals;

// Sends page envelopes and breadcrumbs through the bridge into a real client whose transport only
// records. A test calls the bridge, flushes the client and then reads the log; the flush must come
// first, since it waits for what is still queued. The client's own address and its before_send
// hook differ visibly from the page's data, which shows that both were applied.
constexpr const char* DSN = "http://e12d836b15bb49d7bbf99e64295d995b@127.0.0.1:9/42";
// An envelope is lines of JSON: its header, an item header, then the payload. The length of 43
// counts the bytes of the payload without its line end, so it must change along with that text.
const std::string PAGE_ENVELOPE =
    "{\"event_id\":\"aa\",\"dsn\":\"https://00000000000000000000000000000000@localhost/1\"}\n"
    "{\"type\":\"event\",\"length\":43}\n"
    "{\"message\":\"boom\",\"server_name\":\"pagehost\"}\n";

// The test keeps its own pointer to the log and reads from it what the client's transport
// recorded.
std::shared_ptr<Client> make_client(std::shared_ptr<FakeTransportLog> log) {
  ClientOptions options;
  options.dsn = DSN;
  options.release = "app@1.0.8";
  options.transport = testing::fake_transport(std::move(log));
  // Takes out one field, so that a payload arriving without server_name proves that page events
  // pass through this hook.
  options.before_send = [](Json event) -> std::optional<Json> {
    event.erase("server_name");
    return event;
  };
  return Client::create(std::move(options)).value();
}

TEST(Bridge, EnvelopeArrivesInEveryFormAndIsScrubbedAndReaddressed) {
  Json bytes_list = Json::array();
  // unsigned char keeps each number within 0 to 255, whatever the sign of plain char.
  for (unsigned char c : PAGE_ENVELOPE) bytes_list.push_back(c);
  Json numbered = Json::object();
  // Keys go in from last to first, and as text "10" sorts before "2". Neither order gives the
  // bytes back, so the bridge has to go by the number in the key. The test i-- > 0 ends the loop
  // after index 0 without letting the unsigned index wrap inside it.
  for (std::size_t i = PAGE_ENVELOPE.size(); i-- > 0;) numbered[std::to_string(i)] = static_cast<unsigned char>(PAGE_ENVELOPE[i]);
  const std::vector<std::uint8_t> body(PAGE_ENVELOPE.begin(), PAGE_ENVELOPE.end());

  struct Case {
    const char* name;
    Json args;
    std::vector<std::uint8_t> body;
  };
  const Case cases[] = {
      {"text", Json{{"envelope", PAGE_ENVELOPE}}, {}},
      {"list of bytes", Json{{"envelope", bytes_list}}, {}},
      {"numbered object", Json{{"envelope", numbered}}, {}},
      {"raw body", Json::object(), body},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto log = std::make_shared<FakeTransportLog>();
    auto client = make_client(log);
    auto answer = bridge_envelope(*client, c.args, c.body);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_TRUE(answer->is_null());
    ASSERT_TRUE(client->flush(5s));
    auto envelopes = log->envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    // The page's header named another address; the client's own has taken its place, while the
    // event id is kept.
    EXPECT_EQ(envelopes[0].headers["dsn"], DSN);
    EXPECT_EQ(envelopes[0].headers["event_id"], "aa");
    EXPECT_EQ(Json::parse(envelopes[0].items[0].payload), (Json{{"message", "boom"}}));
  }
}

// The bytes are refused when 300 does not fit in one, or when a numbered object has a gap, as with
// keys 0 and 2. The last case is a valid argument that fails later, in reading the envelope, so
// its message lacks the "invalid args" prefix.
TEST(Bridge, BadEnvelopeArgumentsAreRefused) {
  auto log = std::make_shared<FakeTransportLog>();
  auto client = make_client(log);
  const std::pair<Json, const char*> cases[] = {
      {Json::object(), "invalid args `envelope` for command `envelope`: command envelope missing required key envelope"},
      {Json{{"envelope", 5}}, "invalid args `envelope` for command `envelope`: expected a text or bytes"},
      {Json{{"envelope", Json::array({1, 300})}}, "invalid args `envelope` for command `envelope`: expected a text or bytes"},
      {Json{{"envelope", Json{{"0", 1}, {"2", 1}}}}, "invalid args `envelope` for command `envelope`: expected a text or bytes"},
      {Json{{"envelope", "not an envelope"}}, "envelope header is not a JSON object"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args.dump());
    auto answer = bridge_envelope(*client, args);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, message);
  }
  ASSERT_TRUE(client->flush(5s));
  // Looked at after the flush, so a request still on its way would have been seen.
  EXPECT_TRUE(log->requests.empty());
}

TEST(Bridge, BreadcrumbJoinsTheScopeOfLaterNativeEvents) {
  auto log = std::make_shared<FakeTransportLog>();
  auto client = make_client(log);
  // The null message and the unknown key "extra" are both missing from the expected breadcrumb
  // below; the other fields come through unchanged.
  Json crumb = {{"timestamp", 1700000000.5}, {"type", "http"}, {"category", "fetch"}, {"level", "info"},
                {"message", nullptr}, {"data", {{"url", "https://example.org/"}}}, {"extra", 1}};
  ASSERT_TRUE(bridge_breadcrumb(*client, Json{{"breadcrumb", crumb}}));
  // The event is captured after the breadcrumb was added, and so carries it.
  client->capture_message("native");
  ASSERT_TRUE(client->flush(5s));
  const Json event = Json::parse(log->envelopes().at(0).items.at(0).payload);
  EXPECT_EQ(event["breadcrumbs"]["values"],
            Json::array({Json{{"timestamp", 1700000000.5}, {"type", "http"}, {"category", "fetch"}, {"level", "info"},
                              {"data", {{"url", "https://example.org/"}}}}}));

  auto missing = bridge_breadcrumb(*client, Json::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "invalid args `breadcrumb` for command `breadcrumb`: command breadcrumb missing required key breadcrumb");
  EXPECT_FALSE(bridge_breadcrumb(*client, Json{{"breadcrumb", "text"}}));
}

// The mark is replaced wherever it stands, twice in the first script, by a bare true or false that
// the script reads as a boolean.
TEST(Bridge, PageScriptGetsItsDebugFlag) {
  EXPECT_EQ(bridge_page_script("var DEBUG = __REPORTING_DEBUG__; x(__REPORTING_DEBUG__);", false),
            "var DEBUG = false; x(false);");
  EXPECT_EQ(bridge_page_script("var DEBUG = __REPORTING_DEBUG__;", true), "var DEBUG = true;");
}

}  // namespace
}  // namespace vellumark::reporting
