// Personal data never leaves in a report: home folder, login names, addresses, cookies, headers.
#include <gtest/gtest.h>

#include "platform/reporting/bridge.hpp"
#include "platform/reporting/personal_data.hpp"
#include "tests/reporting/fake_transport.hpp"

namespace vellumark::reporting {
namespace {

using testing::FakeTransportLog;
using namespace std::chrono_literals;

// Checks that home paths, login names, IP addresses, cookies and headers are gone from a report
// before it is sent. The first tests call scrub_text and scrub_item_payload directly on small
// inputs. The last two pass a page's envelope and a native message through a client whose fake
// transport keeps the request, then look at the body that would have left. That client's home
// folder is /home/zoe, which is why the sample data is full of it.
TEST(PersonalData, TextsLoseTheHomeFolderAndLoginNames) {
  // This home lies outside /home, so the two replacements can be told apart: the home folder
  // becomes "~", while a name under /home becomes "[user]".
  const PersonalDataRules rules{"/srv/people/alice"};
  struct Case {
    const char* text;
    const char* scrubbed;
  };
  const Case cases[] = {
      {"/srv/people/alice/.local/share/Vellumark/Projects/p1/out", "~/.local/share/Vellumark/Projects/p1/out"},
      {"/srv/people/alice", "~"},
      {"failed to write /srv/people/alice/x.json: No space", "failed to write ~/x.json: No space"},
      {"file:///srv/people/alice/a.png", "file://~/a.png"},
      {"\"/srv/people/alice\"", "\"~\""},
      // Only the whole component: another folder that begins the same way is not the home folder.
      {"/srv/people/alicex/a", "/srv/people/alicex/a"},
      {"/mnt/srv/people/alice/a", "/mnt/srv/people/alice/a"},
      {"/home/bo/a", "/home/[user]/a"},
      {"/home/a/a", "/home/[user]/a"},
      {"/home/a.very-long_login.name.of.forty.characters/b", "/home/[user]/b"},
      {"/home/bob", "/home/[user]"},
      {"at f (/home/bob/app.js:1:2) and /home/carol/x", "at f (/home/[user]/app.js:1:2) and /home/[user]/x"},
      {"C:/data/home/eve/y", "C:/data/home/[user]/y"},
      {"/home/", "/home/"},
      {"/home/[user]/z", "/home/[user]/z"},
      {"no path here", "no path here"},
  };
  // The cases include text that is already scrubbed, which must come out unchanged, so a second
  // pass does no harm.
  for (const auto& c : cases) EXPECT_EQ(scrub_text(c.text, rules), c.scrubbed) << c.text;
}

TEST(PersonalData, AHomeUnderHomeBecomesTildeAndNoHomeReplacesOnlyLoginNames) {
  // The home rule has to win over the login-name rule, or the first path would become
  // "/home/[user]/.config". The slash at the end of the given home must not be swallowed: the
  // result is "~/.config", not "~.config".
  EXPECT_EQ(scrub_text("/home/dan/.config and /home/erin/", PersonalDataRules{"/home/dan/"}), "~/.config and /home/[user]/");
  EXPECT_EQ(scrub_text("/root/a /home/f/b", PersonalDataRules{"/root"}), "~/a /home/[user]/b");
  // An empty home or "/" must not be used as a prefix, since "/" would match at the head of any
  // absolute path. Login names are still replaced without a usable home.
  for (const char* home : {"", "/", "relative/home"}) {
    EXPECT_EQ(scrub_text("/x/y relative/home /home/g/", PersonalDataRules{home}), "/x/y relative/home /home/[user]/") << home;
  }
}

TEST(PersonalData, PayloadLosesAddressCookiesAndHeadersAndMemberNamesAreScrubbed) {
  Json payload = Json::parse(R"({
    "user": {"ip_address": "{{auto}}", "id": "u1"},
    "request": {"url": "app://localhost/", "cookies": "a=b", "headers": {"User-Agent": "x"}},
    "contexts": {"paths": {"/home/bob/p": "/home/bob/p/out"}},
    "attrs": {"ip_address": "10.0.0.1", "release": "app@1.0.8"}
  })");
  // The rules name no home folder, so paths change by their login name alone. The path used as a
  // member name must change as well as the value under it.
  scrub_item_payload(payload, PersonalDataRules{});
  EXPECT_EQ(payload, Json::parse(R"({
    "user": {"id": "u1"},
    "request": {"url": "app://localhost/"},
    "contexts": {"paths": {"/home/[user]/p": "/home/[user]/p/out"}},
    "attrs": {"release": "app@1.0.8"}
  })"));
  // A user object left empty once the address is gone is dropped whole; above, the id keeps it in
  // place.
  Json only_address = Json::parse(R"({"user": {"ip_address": "1.2.3.4"}, "message": "m"})");
  scrub_item_payload(only_address, PersonalDataRules{});
  EXPECT_EQ(only_address, (Json{{"message", "m"}}));
}

std::shared_ptr<Client> client_for(std::shared_ptr<FakeTransportLog> log) {
  ClientOptions options;
  options.dsn = "http://e12d836b15bb49d7bbf99e64295d995b@127.0.0.1:9/42";
  options.release = "app@1.0.8";
  options.transport = testing::fake_transport(std::move(log));
  // Set by hand so that the expected texts do not depend on the account that runs the tests.
  options.home_folder = "/home/zoe";
  return Client::create(std::move(options)).value();
}

// Builds the body as a page sends it: an envelope header line, then a header line and a payload
// line for each item. The length is filled in from the payload's bytes, so the test data cannot
// disagree with it.
std::string envelope_text(const std::vector<std::pair<Json, std::string>>& items) {
  std::string body = R"({"event_id":"aa","dsn":"https://00000000000000000000000000000000@localhost/1"})";
  body += "\n";
  for (const auto& [header, payload] : items) {
    Json with_length = header;
    with_length["length"] = payload.size();
    body += with_length.dump() + "\n" + payload + "\n";
  }
  return body;
}

TEST(PersonalData, EveryItemOfAPageEnvelopeIsScrubbedAndAttachmentsAreLeftAlone) {
  auto log = std::make_shared<FakeTransportLog>();
  auto client = client_for(log);
  // Holds the home path on purpose: an attachment is raw content and must arrive byte for byte.
  const std::string attachment = "raw /home/zoe/bytes";
  const std::string page = envelope_text({
      {{{"type", "event"}}, R"({"exception":{"values":[{"value":"ENOENT /home/zoe/.local/share/x","stacktrace":{"frames":[{"filename":"/home/zoe/app.js"}]}}]},"breadcrumbs":[{"message":"read /home/zoe/a"}],"user":{"ip_address":"{{auto}}"},"request":{"url":"app://localhost/","headers":{"Cookie":"s=1"},"cookies":"s=1"},"contexts":{"paths":{"project":"/home/zoe/P"},"pack_analysis":{"root":"/home/averyveryverylongloginname/p"}}})"},
      {{{"type", "transaction"}}, R"({"transaction":"/project/art","spans":[{"description":"GET file:///home/zoe/x.png"}],"user":{"ip_address":"1.1.1.1"}})"},
      {{{"type", "session"}}, R"({"sid":"s","attrs":{"release":"app@1.0.8","ip_address":"{{auto}}"}})"},
      {{{"type", "attachment"}, {"filename", "a.txt"}}, attachment},
  });
  auto answer = bridge_envelope(*client, Json{{"envelope", page}}, {});
  ASSERT_TRUE(answer) << answer.error().message;
  ASSERT_TRUE(client->flush(5s));
  // The four items travel on as one request.
  ASSERT_EQ(log->requests.size(), 1u);
  const std::string& sent = log->requests[0].body;
  // The bare "/home/zoe" cannot be in this list, because the untouched attachment still contains
  // it; each path here goes one step further than the attachment's text.
  for (const char* leaked : {"/home/zoe/.local", "/home/zoe/app.js", "/home/zoe/a", "/home/zoe/P", "averyveryverylongloginname",
                             "ip_address", "Cookie", "cookies", "headers", "file:///home/zoe/x.png"}) {
    EXPECT_EQ(sent.find(leaked), std::string::npos) << leaked << " in " << sent;
  }
  auto envelope = parse_envelope(sent).value();
  ASSERT_EQ(envelope.items.size(), 4u);
  const Json event = Json::parse(envelope.items[0].payload);
  EXPECT_EQ(event["exception"]["values"][0]["value"], "ENOENT ~/.local/share/x");
  EXPECT_EQ(event["contexts"]["paths"]["project"], "~/P");
  // Another person's folder keeps its place under /home and loses just the name, while the
  // client's own home turns into "~".
  EXPECT_EQ(event["contexts"]["pack_analysis"]["root"], "/home/[user]/p");
  EXPECT_EQ(event["request"], (Json{{"url", "app://localhost/"}}));
  // The address was the sole member of user, so the object goes with it.
  EXPECT_FALSE(event.contains("user"));
  EXPECT_EQ(Json::parse(envelope.items[1].payload)["spans"][0]["description"], "GET file://~/x.png");
  EXPECT_EQ(Json::parse(envelope.items[2].payload)["attrs"], (Json{{"release", "app@1.0.8"}}));
  EXPECT_EQ(envelope.items[3].payload, attachment);
}

TEST(PersonalData, NativeEventsAndTheirBreadcrumbsAreScrubbedToo) {
  auto log = std::make_shared<FakeTransportLog>();
  auto client = client_for(log);
  // The breadcrumb sends nothing by itself; it waits in the client and leaves with the next event,
  // so a single request is expected below.
  ASSERT_TRUE(bridge_breadcrumb(*client, Json{{"breadcrumb", {{"message", "opened /home/zoe/Downloads/p.zip"}}}}));
  client->capture_message("session folder /home/zoe/.local/share/Vellumark/Sessions is not writable", "error");
  ASSERT_TRUE(client->flush(5s));
  ASSERT_EQ(log->requests.size(), 1u);
  const Json event = Json::parse(parse_envelope(log->requests[0].body).value().items[0].payload);
  EXPECT_EQ(event["message"]["formatted"], "session folder ~/.local/share/Vellumark/Sessions is not writable");
  // Native events keep their breadcrumbs under "values", whereas the page's event above has a
  // plain array, so both shapes are covered.
  EXPECT_EQ(event["breadcrumbs"]["values"][0]["message"], "opened ~/Downloads/p.zip");
}

}  // namespace
}  // namespace vellumark::reporting
