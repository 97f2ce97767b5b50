// The restart after an install: it runs the file at the installed path, whatever this process
// was started from, with the same arguments.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/base/fd.hpp"
#include "platform/shell/services/process_service.hpp"
#include "platform/updater/install.hpp"

namespace vellumark {
namespace {

namespace fs = std::filesystem;

// Checks that restart_process runs whatever file is now at the given path. A successful restart
// replaces the calling process and does not return, so the first test forks and lets the child do
// it, with the child's output caught in a pipe. A failed start returns the error text instead, so
// the second test can call it directly in the test process.
TEST(Restart, RunsTheInstalledFileWithTheSameArguments) {
  std::string pattern = (fs::temp_directory_path() / "restart-XXXXXX").string();
  const fs::path folder = mkdtemp(pattern.data());
  const fs::path installed = folder / "vellumark";
  std::ofstream(installed) << "#!/bin/sh\necho old\n";
  fs::permissions(installed, fs::perms(0755));

  // An update replaces the file after this process has started.
  const std::string update = "#!/bin/sh\necho \"new $1\"\n";
  UniqueFd package(::memfd_create("package", MFD_CLOEXEC));
  ASSERT_TRUE(write_all(package.get(), update).ok());
  ASSERT_TRUE(updater::replace_executable(package.get(), update.size(), installed).ok());

  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    (void)shell::restart_process(installed.string(), {"vellumark", "--automation"});
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent has closed its own write end above: read reports the end only when no process holds
  // one, so the loop below would otherwise hang.
  std::string printed;
  char buffer[256];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // "new" proves that the replaced file ran. The first list entry is the program's name, so the
  // script sees --automation as $1.
  EXPECT_EQ(printed, "new --automation\n");
  // The child exits with 127 if the restart call comes back, so status 0 rules that out.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  fs::remove_all(folder);
}

TEST(Restart, AFileThatCannotBeStartedIsReportedAndTheProcessGoesOn) {
  std::string pattern = (fs::temp_directory_path() / "restart-XXXXXX").string();
  const fs::path folder = mkdtemp(pattern.data());
  EXPECT_EQ(shell::restart_process((folder / "missing").string(), {"vellumark"}), "No such file or directory");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vellumark
