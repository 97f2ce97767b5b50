// Runs the built executable in a child process with an environment of the test's own.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vellumark::testing {

struct ProcessEnd {
  int exit_code = -1;
  std::string standard_error;
};

// Runs the real executable with a home of its own and no display; ENV_EXTRA adds variables and
// PREFIX comes before the executable on the command line (a display wrapper, say).
inline ProcessEnd run_vellumark(const std::filesystem::path& home, std::vector<std::string> env_extra = {},
                                std::vector<std::string> prefix = {}) {
  const char* bin_dir = std::getenv("VELLUMARK_BIN_DIR");
  const std::string exe = std::string(bin_dir != nullptr ? bin_dir : "build/bin") + "/vellumark";
  std::vector<std::string> env = {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                  "XDG_CONFIG_HOME=" + (home / "config").string(),
                                  "PATH=/usr/bin:/bin"};
  bool state_given = false;
  for (std::string& extra : env_extra) {
    state_given = state_given || extra.starts_with("XDG_STATE_HOME=");
    env.push_back(std::move(extra));
  }
  if (!state_given) env.push_back("XDG_STATE_HOME=" + (home / "state").string());
  const std::filesystem::path err_file = home / "stderr.txt";
  // Everything the child needs is made before fork: a child of a threaded process may not allocate.
  prefix.push_back(exe);
  std::vector<char*> argv;
  for (std::string& arg : prefix) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const int err_fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t child = fork();
  if (child == 0) {
    ::dup2(err_fd, 2);
    ::execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ::close(err_fd);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::ifstream in(err_file);
  std::ostringstream text;
  text << in.rdbuf();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

}  // namespace vellumark::testing
