// The C library's handles are closed by their holders, and a stream's close can be asked for
// when its outcome matters.
#include "platform/base/c_handles.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace vellumark {
namespace {

// Counts the process's open descriptors through Linux's /proc/self/fd to show that DirHandle and
// FileHandle close what they hold, then checks close_file on a full and an empty holder. Each
// count includes the descriptor that the listing itself uses, so only differences between counts
// mean something.
int open_descriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(CHandles, HoldersCloseWhatTheyHold) {
  const int before = open_descriptors();
  {
    DirHandle dir(::opendir("/"));
    ASSERT_NE(dir, nullptr);
    FileHandle file(std::fopen("/proc/self/status", "r"));
    ASSERT_NE(file, nullptr);
    // One descriptor for the folder and one for the file; both must be gone once the inner scope
    // ends.
    EXPECT_EQ(open_descriptors(), before + 2);
  }
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(DirHandle(::opendir("/no/such/folder")), nullptr);
}

TEST(CHandles, CloseFileReportsTheCloseAndEmptiesTheHolder) {
  // The process id keeps test runs at the same time from sharing a file.
  const auto path = std::filesystem::temp_directory_path() / ("vellumark-c-handles-" + std::to_string(::getpid()));
  FileHandle file(std::fopen(path.c_str(), "wb"));
  ASSERT_NE(file, nullptr);
  ASSERT_GE(std::fputs("x", file.get()), 0);
  // The byte is normally still in the stream's buffer, so the close is where it is written and
  // where a failure would show.
  EXPECT_TRUE(close_file(file));
  EXPECT_EQ(file, nullptr);
  EXPECT_TRUE(close_file(file)) << "an empty holder has nothing left to close";
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace vellumark
