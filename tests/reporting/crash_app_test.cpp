// A crash of the real application under a virtual display: its watcher sends exactly one
// minidump as a fatal event and removes the file.
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "tests/startup/run_vellumark.hpp"
#include "tests/reporting/collector.hpp"

namespace vellumark {
namespace {

namespace fs = std::filesystem;

bool holds(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(CrashApp, TheWatcherSendsTheCrashedApplicationsMinidumpOnce) {
  // A short temporary folder keeps the crash channel's socket path well inside its limit.
  std::string pattern = "/tmp/vmc-XXXXXX";
  const fs::path home = ::mkdtemp(pattern.data());
  fs::create_directories(home / "tmp");
  testing::Collector collector;

  const testing::ProcessEnd end = testing::run_vellumark(
      home,
      {"VELLUMARK_ERROR_REPORT_DSN=" + collector.dsn(), "VELLUMARK_CRASH_AFTER_FIRST_PAGE=1",
       "TMPDIR=" + (home / "tmp").string()},
      {"xvfb-run", "-a"});
  EXPECT_NE(end.exit_code, 0);

  // The start's session comes first; the dump follows once the watcher has written it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  std::size_t dumps = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    dumps = 0;
    for (const testing::CollectedRequest& request : collector.requests()) {
      if (holds(request.body, "\"type\":\"attachment\"") && holds(request.body, ".dmp")) {
        ++dumps;
        EXPECT_TRUE(holds(request.body, "\"level\":\"fatal\""));
        EXPECT_TRUE(holds(request.body, "\"release\":\"app@1.0.8\""));
        EXPECT_TRUE(holds(request.body, "MDMP"));
      }
    }
    if (dumps > 0 && fs::exists(home / "tmp/Crashes") && fs::is_empty(home / "tmp/Crashes")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(dumps, 1u);
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  // The dump's bytes may hold any short text; the event itself must not carry the name. Names
  // shorter than four characters are too common to look for in text.
  for (const testing::CollectedRequest& request : collector.requests()) {
    EXPECT_FALSE(holds(request.body, "\"server_name\""));
    const std::string event_part = request.body.substr(0, request.body.find("\"type\":\"attachment\""));
    if (std::string_view(host).size() >= 4) {
      EXPECT_FALSE(holds(event_part, host)) << "the machine name left the process";
    }
  }
  ASSERT_TRUE(fs::exists(home / "tmp/Crashes"));
  EXPECT_TRUE(fs::is_empty(home / "tmp/Crashes")) << "the minidump was left behind";
  fs::remove_all(home);
}

}  // namespace
}  // namespace vellumark
