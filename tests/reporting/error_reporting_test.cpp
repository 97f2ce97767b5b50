// The application's client settings and its before-send hook.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/reporting/bridge.hpp"
#include "src/startup/error_reporting.hpp"
#include "tests/reporting/fake_transport.hpp"
#include "src/startup/release_name.hpp"

namespace vellumark {
namespace {

TEST(ScrubEvent, RemovesTheMachineNameWhereverItStands) {
  const Json event = {
      {"event_id", "abc"},
      {"server_name", "Build-Box-7"},
      {"message", {{"formatted", "cannot reach build-box-7.local from /home/u"}}},
      {"contexts", {{"device", {{"name", "BUILD-BOX-7"}, {"arch", "x86_64"}}}, {"os", {{"name", "Linux"}}}}},
      {"tags", {{"host", "build-box-7"}, {"kept", "yes"}}},
      {"breadcrumbs", {{"values", Json::array({Json{{"message", "build-box-7"}}, Json{{"message", "ok"}}})}}},
      {"extra", {{"hosts", Json::array({"build-box-7", "other"})}}},
  };
  const Json scrubbed = scrub_event_before_send(event, "build-box-7");
  const Json expected = {
      {"event_id", "abc"},
      {"message", {{"formatted", "cannot reach [redacted].local from /home/u"}}},
      {"contexts", {{"device", {{"arch", "x86_64"}}}, {"os", {{"name", "Linux"}}}}},
      {"tags", {{"kept", "yes"}}},
      {"breadcrumbs", {{"values", Json::array({Json::object(), Json{{"message", "ok"}}})}}},
      {"extra", {{"hosts", Json::array({"other"})}}},
  };
  EXPECT_EQ(scrubbed, expected);
}

TEST(ScrubEvent, ShortNamesAreRemovedOnlyAsWholeValues) {
  const Json scrubbed = scrub_event_before_send(Json{{"server_name", "db"}, {"a", "db"}, {"b", "feedback"}}, "db");
  EXPECT_EQ(scrubbed, (Json{{"b", "feedback"}}));
}

TEST(ScrubEvent, UsesThisMachinesNameAndNeverDrops) {
  const std::string host = reporting::machine_name();
  ASSERT_FALSE(host.empty());
  const Json scrubbed = scrub_event_before_send(Json{{"server_name", host}, {"tags", {{"h", host}}}});
  EXPECT_EQ(scrubbed.dump().find(host), std::string::npos);
  EXPECT_EQ(scrub_event_before_send(Json("not an object")), Json("not an object"));
}

// The table the page's scrubber is held to as well.
Json personal_data_cases() {
  const char* source = std::getenv("VELLUMARK_SOURCE_DIR");
  std::ifstream in(std::string(source ? source : ".") + "/tests/reporting/personal_data_cases.json");
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

TEST(ScrubEvent, APageReportLeavesWithoutPersonalDataWhereverItCarriesIt) {
  using namespace std::chrono_literals;
  const Json table = personal_data_cases();
  const std::string machine = table["machineName"];
  auto log = std::make_shared<testing::FakeTransportLog>();
  reporting::ClientOptions options;
  options.dsn = "http://e12d836b15bb49d7bbf99e64295d995b@127.0.0.1:9/42";
  options.transport = testing::fake_transport(log);
  options.home_folder = table["homeFolder"].get<std::string>();
  options.before_send = [machine](Json event) { return std::optional<Json>(scrub_event_before_send(std::move(event), machine)); };
  auto client = reporting::Client::create(std::move(options)).value();
  for (const Json& row : table["cases"]) {
    const std::string text = row["text"];
    // The three places the page puts what it knows: the failure, the log line and the project.
    const Json event = {{"exception", {{"values", Json::array({Json{{"type", "Error"}, {"value", "at " + text}}})}}},
                        {"extra", {{"logMessage", "[import] " + text}}},
                        {"contexts", {{"current_project", {{"paths", {{"fileOrFolderPath", text + " "}}}}}}}};
    const std::string envelope = Json{{"event_id", "aa"}}.dump() + "\n" + Json{{"type", "event"}}.dump() + "\n" + event.dump() + "\n";
    ASSERT_TRUE(reporting::bridge_envelope(*client, Json{{"envelope", envelope}}));
    ASSERT_TRUE(client->flush(5s));
    std::lock_guard lock(log->mutex);
    ASSERT_FALSE(log->requests.empty());
    const auto sent = reporting::parse_envelope(log->requests.back().body).value();
    const Json payload = Json::parse(sent.items.at(0).payload);
    const std::string scrubbed = row["scrubbed"];
    EXPECT_EQ(payload["exception"]["values"][0]["value"], "at " + scrubbed) << row["name"];
    EXPECT_EQ(payload["extra"]["logMessage"], "[import] " + scrubbed) << row["name"];
    EXPECT_EQ(payload["contexts"]["current_project"]["paths"]["fileOrFolderPath"], scrubbed + " ") << row["name"];
  }
}

TEST(ErrorReportingOptions, ReleaseEnvironmentAndEndpoint) {
  EXPECT_EQ(RELEASE_NAME(), "app@1.0.8");
  EXPECT_EQ(&RELEASE_NAME(), &RELEASE_NAME());

  ::unsetenv("SENTRY_ENVIRONMENT");
  EXPECT_EQ(error_report_environment(), "production");
  ::setenv("SENTRY_ENVIRONMENT", "", 1);
  EXPECT_EQ(error_report_environment(), "production");
  ::setenv("SENTRY_ENVIRONMENT", "qa", 1);
  EXPECT_EQ(error_report_environment(), "qa");
  ::unsetenv("SENTRY_ENVIRONMENT");

  ::setenv("VELLUMARK_ERROR_REPORT_DSN", "http://k@127.0.0.1:1/3", 1);
  auto options = error_reporting_options(true);
  EXPECT_EQ(options.dsn, "http://k@127.0.0.1:1/3");
  EXPECT_EQ(options.release, "app@1.0.8");
  EXPECT_EQ(options.sample_rate, 1.0);
  EXPECT_EQ(options.max_breadcrumbs, 100u);
  EXPECT_TRUE(options.auto_session_tracking);
  ASSERT_TRUE(options.before_send);
  EXPECT_FALSE(options.before_send(Json{{"server_name", "x"}})->contains("server_name"));

  ::setenv("VELLUMARK_ERROR_REPORT_DSN", "", 1);
  EXPECT_FALSE(start_error_reporting(false)->enabled()) << "an empty endpoint turns reporting off";
  ::setenv("VELLUMARK_ERROR_REPORT_DSN", "garbage", 1);
  EXPECT_FALSE(start_error_reporting(false)->enabled()) << "a malformed endpoint is logged, not fatal";
  ::unsetenv("VELLUMARK_ERROR_REPORT_DSN");
}

}  // namespace
}  // namespace vellumark
