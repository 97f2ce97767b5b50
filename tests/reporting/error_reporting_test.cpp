// The application's client settings and its before-send hook.
#include <gtest/gtest.h>

#include <cstdlib>

#include "src/main/error_reporting.hpp"
#include "src/main/release_name.hpp"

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
