// A real run on a virtual display: the start-up order leaves the run's session and log behind.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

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

// The web processes of the application running on `home`.
std::vector<pid_t> web_processes_of(const fs::path& home) {
  std::vector<pid_t> found;
  const std::string wanted = "HOME=" + home.string();
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    std::getline(comm, command);
    if (!command.starts_with("WebKitWebProces")) continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    const std::string variables((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
    if (variables.find(wanted + '\0') != std::string::npos) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// WebKit ends the whole process when a web process it starts dies before telling its process id;
// the application is then started once more, and that start shows its page.
TEST(StartupRun, AWebProcessKilledAsItStartsRestartsTheApplicationOnce) {
  bool hit = false;
  for (int attempt = 0; attempt < 5 && !hit; ++attempt) {
    std::string pattern = (fs::temp_directory_path() / "vm-run-XXXXXX").string();
    const fs::path home = ::mkdtemp(pattern.data());
    std::atomic<bool> ended{false};
    // As soon as the first web process shows, it is killed: mostly before it has told its id.
    std::thread killer([&] {
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!ended && std::chrono::steady_clock::now() < limit) {
        if (auto found = web_processes_of(home); !found.empty()) {
          for (pid_t pid : found) ::kill(pid, SIGKILL);
          return;
        }
      }
    });
    const auto end = testing::run_vellumark(home, {"VELLUMARK_EXIT_AFTER_FIRST_PAGE=1", "TMPDIR=" + home.string()},
                                            {"xvfb-run", "-a"});
    ended = true;
    killer.join();
    std::string log;
    for (const auto& entry : fs::directory_iterator(home / "state" / "Vellumark" / "logs")) log += read_all(entry.path());
    hit = log.find("readPIDFromPeer") != std::string::npos;
    if (hit) {
      EXPECT_EQ(end.exit_code, 0) << "the application ended with the toolkit's trap: " << end.standard_error;
      EXPECT_NE(log.find("the application is started once more"), std::string::npos) << log;
      std::size_t sessions = 0;
      for ([[maybe_unused]] const auto& entry : fs::directory_iterator(home / "data" / "Vellumark" / "Sessions")) ++sessions;
      EXPECT_EQ(sessions, 2u) << "the restart is a new run with its own session";
    }
    fs::remove_all(home);
  }
  if (!hit) GTEST_SKIP() << "no kill landed while the web process started";
}

}  // namespace
}  // namespace vellumark
