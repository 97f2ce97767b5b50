// open_something hands odd paths whole to the desktop's default handler, here a recording script.
#include "src/commands/window_commands.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vellumark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A desktop of the test's own: one application, the default for folders and files, whose Exec is
// a script that writes its arguments, NUL-separated, to $VM_OPEN_RECORD. GIO reads the XDG
// variables once per process, so they are set before main runs.
class FakeDesktop {
 public:
  FakeDesktop() {
    std::string pattern = (fs::temp_directory_path() / "vm-open-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    const fs::path script = root_ / "recorder.sh";
    write_text(script,
               "#!/bin/sh\n"
               "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$VM_OPEN_RECORD.part\"\n"
               "mv \"$VM_OPEN_RECORD.part\" \"$VM_OPEN_RECORD\"\n");
    ::chmod(script.c_str(), 0755);
    write_text(root_ / "data/applications/vm-recorder.desktop",
               "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nExec=\"" + script.string() +
                   "\" %f\nMimeType=inode/directory;application/octet-stream;text/plain;\n");
    // Addresses go to an entry that takes URIs (%u), so a file path handed over in their place
    // would arrive as a file:// address.
    write_text(root_ / "data/applications/vm-url-recorder.desktop",
               "[Desktop Entry]\nType=Application\nName=URL recorder\nNoDisplay=true\nExec=\"" + script.string() +
                   "\" %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n");
    write_text(root_ / "config/mimeapps.list",
               "[Default Applications]\ninode/directory=vm-recorder.desktop\n"
               "application/octet-stream=vm-recorder.desktop\ntext/plain=vm-recorder.desktop\n"
               "x-scheme-handler/http=vm-url-recorder.desktop\nx-scheme-handler/https=vm-url-recorder.desktop\n"
               "x-scheme-handler/mailto=vm-url-recorder.desktop\n");
    fs::create_directories(root_ / "system");
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root_ / "system").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root_ / "system").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("DISPLAY");
  }
  ~FakeDesktop() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

const FakeDesktop& desktop() {
  static const FakeDesktop instance;
  return instance;
}
const bool desktop_ready_before_main = (desktop(), true);

// Opens PATH (a path or an address) and gives the arguments the handler received, or nothing after ten seconds.
std::vector<std::string> open_and_record(const std::string& path, bool& opened) {
  static int run = 0;
  const fs::path record = desktop().root() / ("record-" + std::to_string(++run));
  ::setenv("VM_OPEN_RECORD", record.c_str(), 1);
  opened = open_something(path);
  for (int i = 0; i < 1000 && opened && !fs::exists(record); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  std::ifstream in(record, std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) {
    args.push_back(arg);
  }
  return args;
}

class OpenSomething : public ::testing::TestWithParam<const char*> {};

TEST_P(OpenSomething, AnOddlyNamedFileReachesTheHandlerAsOnePath) {
  ASSERT_TRUE(desktop_ready_before_main);
  const fs::path target = desktop().root() / "targets" / GetParam();
  write_text(target, "x");
  bool opened = false;
  const auto args = open_and_record(target.string(), opened);
  EXPECT_TRUE(opened);
  EXPECT_EQ(args, std::vector<std::string>{target.string()});
  // Nothing in the name was run: a "$(touch ...)" or "&& touch ..." would have made this file.
  EXPECT_FALSE(fs::exists(desktop().root() / "targets" / "pwned"));
}

INSTANTIATE_TEST_SUITE_P(Names, OpenSomething,
                         ::testing::Values("plain.txt", "with space.txt", "quote\"d.txt", "a&b.txt",
                                           "$(touch pwned).txt", "x; touch pwned", "-rf", "caret^pipe|.txt",
                                           "n\xc3\xa4me.txt"));

TEST(OpenSomethingFolder, AnExistingFolderOpensAndAnswersTrue) {
  const fs::path folder = desktop().root() / "targets" / "folder & co";
  fs::create_directories(folder);
  bool opened = false;
  const auto args = open_and_record(folder.string(), opened);
  EXPECT_TRUE(opened);
  EXPECT_EQ(args, std::vector<std::string>{folder.string()});
}

TEST(OpenSomethingFolder, ARelativePathIsTakenFromTheWorkingFolder) {
  const fs::path folder = desktop().root() / "targets" / "-relative";
  fs::create_directories(folder);
  const fs::path previous = fs::current_path();
  fs::current_path(folder.parent_path());
  bool opened = false;
  const auto args = open_and_record("-relative", opened);
  fs::current_path(previous);
  EXPECT_TRUE(opened);
  EXPECT_EQ(args, std::vector<std::string>{folder.string()});
}

class OpenSomethingAddress : public ::testing::TestWithParam<const char*> {};

TEST_P(OpenSomethingAddress, AWebOrMailAddressReachesItsHandlerAsTheAddress) {
  bool opened = false;
  const auto args = open_and_record(GetParam(), opened);
  EXPECT_TRUE(opened);
  EXPECT_EQ(args, std::vector<std::string>{GetParam()});
}

INSTANTIATE_TEST_SUITE_P(Addresses, OpenSomethingAddress,
                         ::testing::Values("https://example.org/help?topic=packs&lang=en",
                                           "http://127.0.0.1:8080/a%20b", "mailto:creator@example.org",
                                           "HTTPS://example.org/"));

TEST(OpenSomethingFolder, AMissingPathAnswersFalse) {
  EXPECT_FALSE(open_something((desktop().root() / "targets" / "does-not-exist").string()));
  EXPECT_FALSE(open_something(""));
}

}  // namespace
}  // namespace vellumark
