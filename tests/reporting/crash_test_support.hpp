// Running the crash fixture: a private temporary folder, its environment, and reaping the
// watcher, which becomes this process's child once the fixture has died.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace vellumark::testing {

inline std::string fixture_path() {
  const char* dir = std::getenv("VELLUMARK_BIN_DIR");
  return std::string(dir ? dir : ".") + "/crash_fixture";
}

// A short folder, so the channel path stays far below the socket address limit.
class ShortTempDir {
 public:
  ShortTempDir() {
    std::string pattern = "/tmp/vmcr-XXXXXX";
    path_ = mkdtemp(pattern.data());
  }
  ~ShortTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ShortTempDir(const ShortTempDir&) = delete;
  ShortTempDir& operator=(const ShortTempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& overrides,
                   const std::vector<std::string>& removed = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool drop = overrides.count(name) > 0;
    for (const auto& r : removed) drop = drop || r == name;
    if (!drop) env.push_back(entry);
  }
  for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  std::vector<std::string> args_copy = args;
  for (auto& a : args_copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args_copy[0].c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

// Waits for a child (or an orphan handed to this subreaper); the wait status, or none on time-out.
inline std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return std::nullopt;
}

inline bool lower_hex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// "xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx" in lower case.
inline bool is_uuid_v4(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t dash : {8u, 13u, 18u, 23u}) {
    if (text[dash] != '-') return false;
  }
  const std::string digits = std::string(text.substr(0, 8)) + std::string(text.substr(9, 4)) +
                             std::string(text.substr(14, 4)) + std::string(text.substr(19, 4)) +
                             std::string(text.substr(24));
  return lower_hex(digits) && text[14] == '4' && std::string_view("89ab").find(text[19]) != std::string_view::npos;
}

struct FixtureInfo {
  pid_t pid = 0;
  long tid = 0;
  pid_t watcher = 0;
};

inline FixtureInfo read_info(const std::filesystem::path& path) {
  FixtureInfo info;
  std::ifstream in(path);
  in >> info.pid >> info.tid >> info.watcher;
  return info;
}

// True when this process may trace a process of its own (some sandboxes forbid ptrace).
inline bool ptrace_permitted() {
  const pid_t child = fork();
  if (child == 0) {
    for (;;) pause();
  }
  const bool permitted = ptrace(PTRACE_SEIZE, child, nullptr, nullptr) == 0;
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  return permitted;
}

}  // namespace vellumark::testing
