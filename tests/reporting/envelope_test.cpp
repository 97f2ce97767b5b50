// Envelope bytes: exact output for events, sessions and attachments, and reading them back.
#include <gtest/gtest.h>

#include "platform/reporting/envelope.hpp"

namespace vellumark::reporting {
namespace {

using namespace std::string_literals;

TEST(Envelope, EventEnvelopeBytes) {
  Envelope envelope;
  envelope.headers = {{"event_id", "9ec79c33ec9942ab8353589fcb2e04dc"}, {"dsn", "https://k@example.org/1"}};
  envelope.items.push_back(make_json_item("event", Json{{"message", "héllo"}}));
  EXPECT_EQ(serialize_envelope(envelope),
            "{\"event_id\":\"9ec79c33ec9942ab8353589fcb2e04dc\",\"dsn\":\"https://k@example.org/1\"}\n"
            "{\"type\":\"event\",\"length\":20}\n"
            "{\"message\":\"héllo\"}\n");
}

TEST(Envelope, SessionEnvelopeBytes) {
  Envelope envelope;
  envelope.headers = {{"sent_at", "2026-01-02T03:04:05.006Z"}};
  envelope.items.push_back(make_json_item(
      "session", Json{{"sid", "1a2b"}, {"init", true}, {"status", "ok"}, {"attrs", {{"release", "app@1.0.8"}}}}));
  EXPECT_EQ(serialize_envelope(envelope),
            "{\"sent_at\":\"2026-01-02T03:04:05.006Z\"}\n"
            "{\"type\":\"session\",\"length\":72}\n"
            "{\"sid\":\"1a2b\",\"init\":true,\"status\":\"ok\",\"attrs\":{\"release\":\"app@1.0.8\"}}\n");
}

TEST(Envelope, BinaryAttachmentKeepsEveryByteAndItsLength) {
  Envelope envelope;
  envelope.headers = {{"event_id", "00000000000000000000000000000001"}};
  envelope.items.push_back(make_json_item("event", Json::object()));
  envelope.items.push_back(make_attachment_item("a.dmp", "MD\n\0P\xff"s, "event.minidump"));
  const std::string bytes = serialize_envelope(envelope);
  EXPECT_EQ(bytes,
            "{\"event_id\":\"00000000000000000000000000000001\"}\n"
            "{\"type\":\"event\",\"length\":2}\n{}\n"
            "{\"type\":\"attachment\",\"filename\":\"a.dmp\",\"attachment_type\":\"event.minidump\",\"length\":6}\n"
            "MD\n\0P\xff\n"s);

  auto parsed = parse_envelope(bytes);
  ASSERT_TRUE(parsed) << parsed.error().message;
  ASSERT_EQ(parsed->items.size(), 2u);
  EXPECT_EQ(parsed->items[1].payload, "MD\n\0P\xff"s);
  EXPECT_EQ(parsed->items[1].headers["filename"], "a.dmp");
  EXPECT_EQ(serialize_envelope(*parsed), bytes);
}

TEST(Envelope, ReadsItemsWithoutLengthAndWithoutFinalLineFeed) {
  auto parsed = parse_envelope("{}\n{\"type\":\"event\"}\n{\"a\":1}\n{\"type\":\"session\",\"length\":2}\n{}");
  ASSERT_TRUE(parsed) << parsed.error().message;
  ASSERT_EQ(parsed->items.size(), 2u);
  EXPECT_EQ(parsed->items[0].payload, "{\"a\":1}");
  EXPECT_EQ(parsed->items[1].payload, "{}");
  EXPECT_EQ(parsed->items[1].headers["type"], "session");
}

TEST(Envelope, MalformedEnvelopesAreRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "envelope header is not a JSON object"},
      {"not json\n", "envelope header is not a JSON object"},
      {"{}\n[1]\n{}\n", "envelope item header is not a JSON object"},
      {"{}\n{\"type\":\"event\",\"length\":50}\n{}\n", "envelope item is shorter than its length"},
      {"{}\n{\"type\":\"event\",\"length\":-1}\n{}\n", "envelope item length is not a whole number"},
  };
  for (const auto& [bytes, message] : cases) {
    SCOPED_TRACE(bytes);
    auto parsed = parse_envelope(bytes);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, message);
  }
}

TEST(Envelope, InvalidUtf8IsWrittenNotThrown) {
  EXPECT_EQ(dump_json(Json{{"m", "a\xff" "b"}}), "{\"m\":\"a\xEF\xBF\xBD" "b\"}");
}

}  // namespace
}  // namespace vellumark::reporting
