// A fatal end of the real application reaches the error-report endpoint before the process goes.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/startup/run_vellumark.hpp"
#include "tests/reporting/collector.hpp"

namespace vellumark {
namespace {

std::string host_name() {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

TEST(FatalReport, AStartWithoutADisplayIsReportedAsAFatalEvent) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vm-fatal-XXXXXX").string();
  const std::filesystem::path home = ::mkdtemp(pattern.data());
  testing::Collector collector;

  const testing::ProcessEnd end = testing::run_vellumark(home, {"VELLUMARK_ERROR_REPORT_DSN=" + collector.dsn()});
  EXPECT_EQ(end.exit_code, 101);

  // The start's own session arrives too; the fatal event is the one that names the failure.
  ASSERT_TRUE(collector.wait_for(2, std::chrono::seconds(10)));
  bool fatal_seen = false;
  for (const testing::CollectedRequest& request : collector.requests()) {
    EXPECT_EQ(request.body.find("\"server_name\""), std::string::npos);
    // Names shorter than four characters are too common to look for in text.
    if (host_name().size() >= 4) {
      EXPECT_EQ(request.body.find(host_name()), std::string::npos) << "the machine name left the process";
    }
    if (request.body.find("Could not find the webview runtime") != std::string::npos &&
        request.body.find("\"level\":\"fatal\"") != std::string::npos) {
      fatal_seen = true;
      EXPECT_NE(request.body.find("\"release\":\"app@1.0.8\""), std::string::npos);
    }
  }
  EXPECT_TRUE(fatal_seen);
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace vellumark
