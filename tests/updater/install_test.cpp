// Replacing the executable: the old mode is kept, and a failure leaves nothing behind.
#include "platform/updater/install.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/base/fd.hpp"

namespace vellumark::updater {
namespace {

namespace fs = std::filesystem;

// Exercises replace_executable, which puts a package read from an open descriptor in the place of
// a file on disk, and the lookup of the running executable. The packages live in anonymous memory
// files, so the test folder holds just the executable and any leftover shows in its listing. Each
// replacement starts from a known old file and is judged by content and listing; the failing ones
// come from a faked write call or a length that is too large.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text, fs::perms mode) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, mode);
}

UniqueFd package_of(const std::string& bytes) {
  UniqueFd fd(::memfd_create("package", MFD_CLOEXEC));
  // Writing leaves the offset at the end and the tests do not rewind it, so they rely on
  // replace_executable reading from the first byte by itself.
  EXPECT_TRUE(write_all(fd.get(), bytes).ok());
  return fd;
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "install-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs a writable buffer.
    folder_ = mkdtemp(pattern.data());
    executable_ = folder_ / "vellumark";
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    // The iteration order is unspecified, which is harmless while the tests expect a single name.
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path folder_;
  fs::path executable_;
};

TEST_F(InstallTest, TheNewFileTakesThePlaceWithTheOldMode) {
  // A hard-coded mode could match one of these but not the three of them.
  for (fs::perms mode : {fs::perms(0755), fs::perms(0750), fs::perms(0700)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    write_file(executable_, "old", mode);
    const std::string bytes(3 << 20, 'n');  // more than one copy buffer
    UniqueFd package = package_of(bytes);
    ASSERT_TRUE(replace_executable(package.get(), bytes.size(), executable_).ok());
    EXPECT_EQ(read_file(executable_), bytes);
    EXPECT_EQ(fs::status(executable_).permissions(), mode);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"vellumark"});
  }
}

ssize_t failing_write(int, const void*, std::size_t) {
  // Imitates a full disk; the text after the colon in the expected message comes from this errno.
  errno = ENOSPC;
  return -1;
}

TEST_F(InstallTest, AFailedWriteRemovesTheNewFileAndKeepsTheOld) {
  write_file(executable_, "old bytes", fs::perms(0755));
  UniqueFd package = package_of("new bytes");
  // The package is filled before the failing write goes in, and the lambda's end limits the fake
  // to this one call.
  Status replaced = [&] {
    FdSyscalls fake = fd_syscalls();
    fake.write = failing_write;
    ScopedFdSyscalls guard(fake);
    return replace_executable(package.get(), 9, executable_);
  }();
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.error().message, "cannot write the new executable: No space left on device");
  EXPECT_EQ(read_file(executable_), "old bytes");
  EXPECT_EQ(folder_names(), std::vector<std::string>{"vellumark"});
}

TEST_F(InstallTest, APackageShorterThanAnnouncedIsNotInstalled) {
  write_file(executable_, "old bytes", fs::perms(0755));
  UniqueFd package = package_of("new");
  // Nine bytes are announced but the package holds three.
  Status replaced = replace_executable(package.get(), 9, executable_);
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(read_file(executable_), "old bytes");
  EXPECT_EQ(folder_names(), std::vector<std::string>{"vellumark"});
}

TEST(InstalledExecutable, IsTheFileThisProcessRuns) {
  auto path = resolve_installed_executable();
  ASSERT_TRUE(path.ok()) << path.error().message;
  // The name of the test program itself, so this line has to change along with it.
  EXPECT_EQ(path->filename(), "updater_tests");
  EXPECT_TRUE(fs::is_regular_file(*path));
}

}  // namespace
}  // namespace vellumark::updater
