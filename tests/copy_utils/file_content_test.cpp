// Copying file content in the kernel and by buffer when the kernel cannot.
#include "src/copy_utils/file_content.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/base/fd.hpp"
#include "tests/copy_utils/copy_fixture.hpp"

namespace vellumark {
namespace {

using namespace testing_support;

std::string sample_content() {
  std::string content;
  // A period of 23 bytes does not divide any power-of-two block size, so a block that is lost,
  // repeated or shifted shows up in the comparison.
  for (int i = 0; i < 300000; ++i) content += static_cast<char>('a' + i % 23);
  return content;
}

// Copies `content` through `copy_range` and answers what the target holds, or the error.
std::pair<Status, std::string> copy_with(CopyRangeCall copy_range, const std::string& content,
                                         std::uint64_t known_size = 0) {
  TempDir dir;
  write_file(dir.path() / "in", content);
  UniqueFd in(::open(dir.str("in").c_str(), O_RDONLY));
  UniqueFd out(::open(dir.str("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  std::vector<std::uint8_t> buffer;
  Status copied = copy_file_content(in.get(), out.get(), buffer, known_size, copy_range);
  // Closed before the target is read back, so an error reported at close is noticed as well.
  EXPECT_TRUE(out.close_now().ok());
  return {copied, read_file(dir.path() / "out")};
}

int fake_errno = 0;
ssize_t fail_at_once(int, int, std::size_t) {
  errno = fake_errno;
  return -1;
}

// Copies one small piece for real, then reports that the kernel cannot go on.
ssize_t fail_after_a_piece(int in_fd, int out_fd, std::size_t) {
  // Kept across calls: even-numbered ones copy up to 1000 bytes and odd-numbered ones fail. One
  // copy uses two calls, a piece and then the failure, so the count is even again afterwards.
  static int calls = 0;
  // With null offsets the kernel uses and advances the positions of both descriptors, so the
  // buffer copy can carry on from byte 1000.
  if (calls++ % 2 == 0) return ::copy_file_range(in_fd, nullptr, out_fd, nullptr, 1000, 0);
  errno = EINVAL;
  return -1;
}

// Zero is what copy_file_range returns at the end of a file, so this looks like an empty source.
ssize_t yield_nothing(int, int, std::size_t) { return 0; }

TEST(CopyFileContent, KernelCopyCopiesEverything) {
  const std::string content = sample_content();
  auto [error, copied] = copy_with(system_copy_range, content);
  EXPECT_TRUE(error.ok()) << error.error().message;
  EXPECT_EQ(copied, content);
}

TEST(CopyFileContent, FallsBackToBufferWhenTheKernelCannotCopy) {
  const std::string content = sample_content();
  // EXDEV stands for two different file systems, ENOSYS for a kernel without the call and EINVAL
  // for files it does not support. None of them says that the data cannot be read.
  for (int code : {EXDEV, ENOSYS, EINVAL}) {
    SCOPED_TRACE(code);
    fake_errno = code;
    auto [error, copied] = copy_with(fail_at_once, content);
    EXPECT_TRUE(error.ok()) << error.error().message;
    EXPECT_EQ(copied, content);
  }
}

// Starting over from the beginning would write the first 1000 bytes twice, and the comparison
// would show it.
TEST(CopyFileContent, FallbackGoesOnWhereTheKernelStopped) {
  const std::string content = sample_content();
  auto [error, copied] = copy_with(fail_after_a_piece, content);
  EXPECT_TRUE(error.ok()) << error.error().message;
  EXPECT_EQ(copied, content);
}

// Some file systems make up content on reading and report a size of zero, as /proc does. A first
// answer of zero bytes is therefore not taken as the end until an ordinary read agrees.
TEST(CopyFileContent, FileThatYieldsNothingToTheKernelIsReadByBuffer) {
  const std::string content = "reported as empty by its file system";
  auto [error, copied] = copy_with(yield_nothing, content);
  EXPECT_TRUE(error.ok()) << error.error().message;
  EXPECT_EQ(copied, content);
}

int range_calls = 0;
ssize_t counted_copy(int in_fd, int out_fd, std::size_t length) {
  ++range_calls;
  return system_copy_range(in_fd, out_fd, length);
}

TEST(CopyFileContent, AKnownSizeSparesTheCallThatFindsTheEnd) {
  const std::string content = sample_content();
  for (const std::uint64_t known : {std::uint64_t{0}, std::uint64_t{content.size()}}) {
    SCOPED_TRACE(known);
    range_calls = 0;
    auto [error, copied] = copy_with(counted_copy, content, known);
    EXPECT_TRUE(error.ok()) << error.error().message;
    EXPECT_EQ(copied, content);
    // With no known size, the first call moves all 300000 bytes and a second one returns 0 to mark
    // the end. With the size given, the copy stops once that many bytes are through.
    EXPECT_EQ(range_calls, known == 0 ? 2 : 1);
  }
}

// EIO is a real input or output failure, so it is returned and the buffer is not tried. The empty
// target confirms that.
TEST(CopyFileContent, OtherErrorsAreReported) {
  fake_errno = EIO;
  auto [error, copied] = copy_with(fail_at_once, sample_content());
  ASSERT_FALSE(error.ok());
  EXPECT_EQ(error.error().message, "Input/output error");
  EXPECT_EQ(copied, "");
}

}  // namespace
}  // namespace vellumark
