// The descriptor helpers against system calls that are interrupted, short or failing.
#include "platform/base/fd.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace vellumark {
namespace {

// One scripted step of a fake system call: a negative value fails with that errno, otherwise at
// most that many bytes move.
struct Step {
  int value;
};

// The fakes are plain function pointers, so their script lives here.
std::deque<Step> g_script;
// What the fake writes have accepted so far, in order.
std::string g_written;
// What the fake reads hand out; g_source_at is how far they have got.
std::string g_source;
std::size_t g_source_at = 0;

// Takes one step off the script and turns it into the result of a system call. Asked for 20 bytes,
// the step 3 gives 3, the step -EINTR sets errno to EINTR and gives -1, and an empty script gives
// all 20.
int next_limit(std::size_t wanted) {
  if (g_script.empty()) return static_cast<int>(wanted);
  const Step step = g_script.front();
  g_script.pop_front();
  if (step.value < 0) {
    errno = -step.value;
    return -1;
  }
  // Capped at the wanted size, since a real call does not move more than it was asked to.
  return static_cast<int>(std::min<std::size_t>(wanted, static_cast<std::size_t>(step.value)));
}

// Keeps only the bytes it accepted, so g_written equals the payload only if the caller resumes
// exactly where the last piece ended.
ssize_t fake_write(int, const void* data, std::size_t size) {
  const int limit = next_limit(size);
  if (limit < 0) return -1;
  g_written.append(static_cast<const char*>(data), static_cast<std::size_t>(limit));
  return limit;
}

ssize_t fake_pwrite(int fd, const void* data, std::size_t size, off_t offset) {
  // The tests start at offset 0, so the right offset is the number of bytes accepted so far. A
  // caller that forgot to advance it would fail here.
  EXPECT_EQ(static_cast<std::size_t>(offset), g_written.size());
  return fake_write(fd, data, size);
}

// Asks for no more than the source has left, so a read at its end returns 0, which is how read
// reports the end of a file.
ssize_t fake_read(int, void* buffer, std::size_t size) {
  const std::size_t left = g_source.size() - g_source_at;
  const int limit = next_limit(std::min(size, left));
  if (limit < 0) return -1;
  std::memcpy(buffer, g_source.data() + g_source_at, static_cast<std::size_t>(limit));
  g_source_at += static_cast<std::size_t>(limit);
  return limit;
}

ssize_t fake_pread(int fd, void* buffer, std::size_t size, off_t offset) {
  // As in fake_pwrite, the offset must match the bytes already handed out.
  EXPECT_EQ(static_cast<std::size_t>(offset), g_source_at);
  return fake_read(fd, buffer, size);
}

int fake_openat(int, const char*, int flags, mode_t) {
  // The tests pass only O_RDONLY, so the flag must have been added by open_fd itself.
  EXPECT_TRUE(flags & O_CLOEXEC);
  // Any step that is not negative counts as a successful open. The number 1000 is made up and
  // belongs to no open file.
  const int limit = next_limit(1);
  return limit < 0 ? -1 : 1000;
}

// Filled by position, so the order has to follow the members of FdSyscalls.
constexpr FdSyscalls kFakes{fake_read, fake_write, fake_pread, fake_pwrite, fake_openat};

// An empty script lets the first call move everything; the error text is read only when succeeds
// is false.
struct Case {
  const char* name;
  std::vector<Step> script;
  bool succeeds;
  std::string error;
};

const std::string kPayload = "0123456789abcdefghij";

class FdScripted : public ::testing::TestWithParam<Case> {
 protected:
  // The script and the buffers are globals, so what an earlier test left in them is cleared before
  // each one.
  void SetUp() override {
    g_script.assign(GetParam().script.begin(), GetParam().script.end());
    g_written.clear();
    g_source = kPayload;
    g_source_at = 0;
  }
  // Held as a member so that the fakes stay in place for the whole test body.
  ScopedFdSyscalls fakes_{kFakes};
};

std::span<const std::uint8_t> payload_bytes() {
  return {reinterpret_cast<const std::uint8_t*>(kPayload.data()), kPayload.size()};
}

TEST_P(FdScripted, WriteAllMovesEveryByteOrNamesTheFailure) {
  // The fakes ignore the descriptor, so 7 need not be open. In ShortPieces the 20 bytes go out as
  // 3, 1, an interruption, 7, and the last 9 in one call once the script is empty.
  const Status written = write_all(7, payload_bytes());
  ASSERT_EQ(written.ok(), GetParam().succeeds);
  if (written) {
    EXPECT_EQ(g_written, kPayload);
  } else {
    // The message is the system's text for the errno, with nothing added.
    EXPECT_EQ(written.error().message, GetParam().error);
  }
}

// fake_pwrite checks the offset of each call. For ShortPieces those are 0, 3, 4, again 4 after the
// interruption, and 11.
TEST_P(FdScripted, PwriteAllAdvancesTheOffsetWithEachPiece) {
  const Status written = pwrite_all(7, payload_bytes(), 0);
  ASSERT_EQ(written.ok(), GetParam().succeeds);
  if (written) {
    EXPECT_EQ(g_written, kPayload);
  }
}

// In the Fails case 5 bytes have arrived before the error, and the result is still the error, not
// a short count.
TEST_P(FdScripted, ReadFullGathersPiecesUntilTheBufferIsFull) {
  std::vector<std::uint8_t> buffer(kPayload.size());
  auto got = read_full(7, buffer);
  ASSERT_EQ(got.ok(), GetParam().succeeds);
  if (got) {
    EXPECT_EQ(*got, kPayload.size());
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), kPayload);
  } else {
    EXPECT_EQ(got.error().message, GetParam().error);
  }
}

// The offsets are checked inside fake_pread; this body checks that the pieces land in the buffer
// in the right order.
TEST_P(FdScripted, PreadFullGathersPiecesAtTheirOffsets) {
  std::vector<std::uint8_t> buffer(kPayload.size());
  auto got = pread_full(7, buffer, 0);
  ASSERT_EQ(got.ok(), GetParam().succeeds);
  if (got) {
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), kPayload);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, FdScripted,
    ::testing::Values(Case{"OneCall", {}, true, ""},
                      Case{"Interrupted", {{-EINTR}, {-EINTR}}, true, ""},
                      Case{"ShortPieces", {{3}, {1}, {-EINTR}, {7}}, true, ""},
                      Case{"Fails", {{5}, {-EIO}}, false, "Input/output error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FdWrite, AWriteThatTakesNothingIsAFullDisk) {
  // A write that returns 0 sets no errno and makes no progress, so simply trying again could go on
  // forever. write_all reports it as a full disk.
  g_script = {{0}};
  g_written.clear();
  ScopedFdSyscalls fakes(kFakes);
  const Status written = write_all(7, std::string_view("abc"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "No space left on device");
}

// The source has 3 bytes for a buffer of 10: the first read takes them, the next returns 0, and
// the short count is a success, not an error.
TEST(FdRead, ReadFullStopsAtTheEndOfTheFile) {
  g_script.clear();
  g_source = "abc";
  g_source_at = 0;
  ScopedFdSyscalls fakes(kFakes);
  std::vector<std::uint8_t> buffer(10);
  auto got = read_full(7, buffer);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 3u);
}

TEST(FdOpen, InterruptedOpenIsRetriedAndFailuresNamed) {
  ScopedFdSyscalls fakes(kFakes);
  // The first attempt is interrupted and the second succeeds, so one call of open_fd uses up both
  // steps.
  g_script = {{-EINTR}, {1}};
  auto opened = open_fd("x", O_RDONLY);
  ASSERT_TRUE(opened);
  // Released rather than left to its owner, which would otherwise close a descriptor number that
  // the test never opened.
  EXPECT_EQ(opened->release(), 1000);
  g_script = {{-ENOENT}};
  auto missing = open_fd("x", O_RDONLY);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory");
}

TEST(FdOwner, ClosesOnceAndReportsClose) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  UniqueFd reader(pipe_fds[0]);
  UniqueFd writer(pipe_fds[1]);
  // After the move only one owner may hold the descriptor; if both did, it would be closed twice.
  UniqueFd moved = std::move(writer);
  EXPECT_FALSE(writer.valid());
  EXPECT_TRUE(moved.close_now());
  EXPECT_FALSE(moved.valid());
  // With the writer gone the reader sees the end at once.
  char byte;
  // A pipe read returns 0 only when no write end is open. Had close_now left it open, this read
  // would block.
  EXPECT_EQ(::read(reader.get(), &byte, 1), 0);
}

}  // namespace
}  // namespace vellumark
