// A real run on a virtual display: the start-up order leaves the run's session and log behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/json.hpp"
#include "tests/startup/run_vellumark.hpp"

namespace vellumark {
namespace {

namespace fs = std::filesystem;

TEST(StartupRun, WritesTheSessionOfTheRunAndOpensItsLogFile) {
  std::string pattern = (fs::temp_directory_path() / "vm-run-XXXXXX").string();
  const fs::path home = ::mkdtemp(pattern.data());
  // The shell's test hook ends the process once the first page has loaded.
  const auto end = testing::run_vellumark(home, {"VELLUMARK_EXIT_AFTER_FIRST_PAGE=1", "TMPDIR=" + home.string()},
                                          {"xvfb-run", "-a"});
  EXPECT_EQ(end.exit_code, 0) << end.standard_error;

  const fs::path app_data = home / "data" / "Vellumark";
  std::vector<fs::path> sessions;
  if (fs::exists(app_data / "Sessions")) {
    for (const auto& entry : fs::directory_iterator(app_data / "Sessions")) sessions.push_back(entry.path());
  }
  ASSERT_EQ(sessions.size(), 1u);
  const Json session = Json::parse(std::ifstream(sessions[0] / "session.json"));
  EXPECT_EQ(session["uuid"], sessions[0].filename().string());
  EXPECT_EQ(session["app_data_path"], app_data.string());

  std::vector<fs::path> logs;
  for (const auto& entry : fs::directory_iterator(home / "state" / "Vellumark" / "logs")) logs.push_back(entry.path());
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(logs[0].filename().string().starts_with("vellumark-"));
  fs::remove_all(home);
}

}  // namespace
}  // namespace vellumark
