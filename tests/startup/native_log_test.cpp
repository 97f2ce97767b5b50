// The native log: line format, kept levels and targets, the file's name and the open-time size rule.
#include "src/startup/native_log.hpp"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace vellumark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 2026-12-16 05:20:01.123 UTC; the tests run in UTC so that local time is known.
const auto kStart = std::chrono::system_clock::time_point(1797398401s) + 123ms;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every test works in a temporary root of its own. The logs folder under it is not made here, so
// opening a log has to create both missing levels, "state" and "logs".
class NativeLogTest : public ::testing::Test {
 protected:
  // tzset makes the C library read TZ again. This runs once, before the first test of this
  // fixture; the plain format test does not use the fixture and so sets the zone for itself.
  static void SetUpTestSuite() {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's in place, so the pattern has to be a string
    // the test can modify.
    std::string pattern = (fs::temp_directory_path() / "vm-log-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    logs_ = root_ / "state" / "logs";
  }
  void TearDown() override { fs::remove_all(root_); }

  // The clock handed to the log always returns the start time, which is why tests can compare
  // whole lines, milliseconds included. The file name comes from the same time.
  std::shared_ptr<NativeLog> open_log(std::chrono::system_clock::time_point start = kStart,
                                      std::FILE* console = nullptr) {
    NativeLogOptions options{logs_, native_log_file_name(start), [start] { return start; }, console};
    auto log = NativeLog::open(std::move(options));
    // A fatal ASSERT cannot be used here, because it returns without a value and this method
    // returns a pointer.
    EXPECT_TRUE(log.ok()) << (log.ok() ? "" : log.error().message);
    return log.ok() ? *log : nullptr;
  }

  fs::path root_;
  fs::path logs_;
};


TEST_F(NativeLogTest, TheFileIsNamedByTheStartTimeInTheLogsFolder) {
  auto log = open_log();
  // The name holds whole seconds only and has dashes for colons: 05:20:01.123 becomes 05-20-01.
  EXPECT_EQ(log->file(), logs_ / "vellumark-2026-12-16_05-20-01.log");
  EXPECT_TRUE(fs::is_regular_file(log->file()));
}


TEST_F(NativeLogTest, KeptLevelsAreWrittenInTheirColoursWithoutTheTarget) {
  auto log = open_log();
  for (LogLevel level : {LogLevel::error, LogLevel::warn, LogLevel::info, LogLevel::debug, LogLevel::trace}) {
    log->write(LogRecord{level, "app::copy_utils", "copied 3 files"});
  }
  // Five records go in and three lines come out: debug and trace are dropped. The file is read
  // while the log is still open, so a line has to be in the file by the time write returns. The
  // colour codes wrap the level name alone.
  EXPECT_EQ(read_file(log->file()),
            "[2026-12-16][05:20:01.123][\x1b[31mERROR\x1b[0m][VELLUMARK] copied 3 files\n"
            "[2026-12-16][05:20:01.123][\x1b[33mWARN\x1b[0m][VELLUMARK] copied 3 files\n"
            "[2026-12-16][05:20:01.123][\x1b[92mINFO\x1b[0m][VELLUMARK] copied 3 files\n");
}

// The level rule is not part of formatting: debug and trace, which write drops, still get a line
// here. The text has no newline at its end, unlike the lines in the file.
TEST(NativeLogFormat, DebugAndTraceLinesHaveTheirColoursToo) {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  EXPECT_EQ(format_log_record(LogRecord{LogLevel::debug, "t", "m"}, kStart),
            "[2026-12-16][05:20:01.123][\x1b[34mDEBUG\x1b[0m][VELLUMARK] m");
  // 123 ms plus 877 ms makes a full second, so the stamp has to carry over to 05:20:02.000.
  EXPECT_EQ(format_log_record(LogRecord{LogLevel::trace, "t", "m"}, kStart + 877ms),
            "[2026-12-16][05:20:02.000][\x1b[36mTRACE\x1b[0m][VELLUMARK] m");
}

// The rule is a case-sensitive prefix match on "mdns_sd", anchored at the start of the target. So
// "mdns_sdx" is dropped as well, while "app::mdns_sd", "Mdns_sd" and the empty target pass.
TEST(NativeLogFilter, DropsExactlyTheMdnsTargets) {
  struct Case {
    const char* target;
    bool passes;
  };
  for (const Case& c : {Case{"mdns_sd", false}, Case{"mdns_sd::daemon", false}, Case{"mdns_sdx", false},
                        Case{"mdns_s", true}, Case{"mdns-sd", true}, Case{"Mdns_sd", true}, Case{"", true},
                        Case{"app::mdns_sd", true}}) {
    EXPECT_EQ(filter_log_target(LogLevel::info, c.target), c.passes) << c.target;
  }
}

// The target rule outranks the level: even an error from a dropped target is not written.
TEST_F(NativeLogTest, FilteredTargetsNeverReachTheFile) {
  auto log = open_log();
  log->write(LogRecord{LogLevel::error, "mdns_sd::service_daemon", "noise"});
  log->write(LogRecord{LogLevel::info, "mdns-sd", "kept"});
  EXPECT_THAT(read_file(log->file()), ::testing::EndsWith("[VELLUMARK] kept\n"));
  EXPECT_THAT(read_file(log->file()), ::testing::Not(::testing::HasSubstr("noise")));
}

TEST_F(NativeLogTest, TheConsoleGetsTheSameLines) {
  // tmpfile opens for both writing and reading, so the test can read back what the log wrote. The
  // test closes the stream itself, after the last write to the log.
  std::FILE* console = std::tmpfile();
  auto log = open_log(kStart, console);
  log->write(LogRecord{LogLevel::info, "x", "hello"});
  log->write(LogRecord{LogLevel::debug, "x", "hidden"});
  // C requires a repositioning between writing to a stream and reading from it; rewind does that
  // and also goes back to the first line.
  std::rewind(console);
  char buffer[256] = {};
  const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, console);
  std::fclose(console);
  // The one kept line is 59 bytes, colour codes included, so the buffer holds it whole. Had the
  // debug record reached the console alone, the two texts would differ.
  EXPECT_EQ(std::string(buffer, got), read_file(log->file()));
}

// The second start is at 05:20:01.323, which gives the same file name as 05:20:01.123, so its line
// must follow the first and not replace it. Each log is a temporary, and the test's hold on it
// ends with its statement, before the next open.
TEST_F(NativeLogTest, StartsInOtherSecondsWriteOtherFilesAndTheSameSecondAppends) {
  open_log()->write(LogRecord{LogLevel::info, "x", "first"});
  open_log(kStart + 200ms)->write(LogRecord{LogLevel::info, "x", "same second"});
  open_log(kStart + 1s)->write(LogRecord{LogLevel::info, "x", "next second"});
  const std::string first = read_file(logs_ / "vellumark-2026-12-16_05-20-01.log");
  EXPECT_THAT(first, ::testing::HasSubstr("first\n"));
  EXPECT_THAT(first, ::testing::EndsWith("same second\n"));
  EXPECT_THAT(read_file(logs_ / "vellumark-2026-12-16_05-20-02.log"), ::testing::EndsWith("next second\n"));
}

// A sparse file of SIZE bytes, so the size rule costs no disk.
void make_sparse(const fs::path& path, std::uintmax_t size) {
  fs::create_directories(path.parent_path());
  // The unnamed stream is closed at the end of this statement, so its three bytes are in the file
  // before the resize.
  std::ofstream(path) << "old";
  // Growing a file this way adds zero bytes after "old"; a size of 5 gives "old" and two zeros.
  fs::resize_file(path, size);
}

// The limit itself is still allowed: a file of exactly LOG_FILE_LIMIT bytes grows past it. The
// single entry in the folder shows that nothing was moved aside, as size is looked at on opening
// and not on each write.
TEST_F(NativeLogTest, AFileAtTheLimitIsAppendedTo) {
  const fs::path file = logs_ / "vellumark-2026-12-16_05-20-01.log";
  make_sparse(file, LOG_FILE_LIMIT);
  open_log()->write(LogRecord{LogLevel::info, "x", "more"});
  EXPECT_GT(fs::file_size(file), LOG_FILE_LIMIT);
  EXPECT_EQ(std::distance(fs::directory_iterator(logs_), fs::directory_iterator()), 1);
}

// One byte over the limit is enough for the move. The fresh file keeps the name given in the
// options, while its line and the moved file's suffix carry the clock's time, 05:21:01. The
// unchanged size shows that the old content was kept.
TEST_F(NativeLogTest, AFileAboveTheLimitIsMovedAsideAndAFreshOneBegun) {
  const fs::path file = logs_ / "vellumark-2026-12-16_05-20-01.log";
  make_sparse(file, LOG_FILE_LIMIT + 1);
  // The moved file is named by the time of opening, here a minute after the time in the name.
  const auto opened_at = kStart + 60s;
  auto log = NativeLog::open(
      NativeLogOptions{logs_, native_log_file_name(kStart), [opened_at] { return opened_at; }, nullptr});
  ASSERT_TRUE(log.ok());
  (*log)->write(LogRecord{LogLevel::info, "x", "fresh"});
  EXPECT_EQ(read_file(file), "[2026-12-16][05:21:01.123][\x1b[92mINFO\x1b[0m][VELLUMARK] fresh\n");
  EXPECT_EQ(fs::file_size(logs_ / "vellumark-2026-12-16_05-20-01_2026-12-16_05-21-01.log"), LOG_FILE_LIMIT + 1);
}

// The sizes tell the files apart. The 5-byte file holds the name the big file needs, and its own
// backup name is taken by the 6-byte file, so it goes on to ".bak.bak". The 6-byte file stays
// where it is, and the big one then takes the freed name.
TEST_F(NativeLogTest, ATakenMoveNameIsBackedUpFirstAndNothingIsDeleted) {
  const fs::path file = logs_ / "vellumark-2026-12-16_05-20-01.log";
  const fs::path moved = logs_ / "vellumark-2026-12-16_05-20-01_2026-12-16_05-20-01.log";
  make_sparse(file, LOG_FILE_LIMIT + 1);
  make_sparse(moved, 5);
  make_sparse(fs::path(moved.string() + ".bak"), 6);
  // Opening alone applies the size rule. No record is written, so the fresh file stays at 0 bytes.
  open_log();
  EXPECT_EQ(fs::file_size(moved), LOG_FILE_LIMIT + 1);
  EXPECT_EQ(fs::file_size(moved.string() + ".bak"), 6u);
  EXPECT_EQ(fs::file_size(moved.string() + ".bak.bak"), 5u);
  EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(NativeLogTest, AnUncreatableLogsFolderFailsTheOpen) {
  fs::create_directories(logs_.parent_path());
  // A regular file at the folder's path makes creating the folder fail. Its parent has to exist
  // first, or this file could not be written.
  std::ofstream(logs_) << "a file where the folder should be";
  auto log = NativeLog::open(NativeLogOptions{logs_, "x.log", [] { return kStart; }, nullptr});
  ASSERT_FALSE(log.ok());
  EXPECT_THAT(log.error().message, ::testing::StartsWith("cannot create the logs folder "));
}

TEST_F(NativeLogTest, LinesFromManyThreadsStayWhole) {
  auto log = open_log();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value because the loop changes t while earlier threads are
    // still running.
    threads.emplace_back([&log, t] {
      for (int i = 0; i < 200; ++i) log->write(LogRecord{LogLevel::info, "x", fmt::format("thread {} line {}", t, i)});
    });
  }
  for (auto& thread : threads) thread.join();
  std::istringstream lines(read_file(log->file()));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // The pattern has to match the whole line, so two records mixed into one line fail here, and a
    // lost or split line changes the count of 8 × 200 = 1600. The order between threads is left
    // open.
    EXPECT_THAT(line, ::testing::MatchesRegex(".*\\]\\[VELLUMARK\\] thread [0-7] line [0-9]+")) << line;
  }
  EXPECT_EQ(count, 1600);
}

TEST_F(NativeLogTest, TheSinkCarriesRecordsFromTheLoggingSeam) {
  auto log = open_log();
  // The sink is process-wide state. The previous one is kept and put back before the check, so
  // later tests do not write into this log.
  LogSink previous = set_log_sink(native_log_sink(log));
  log_info("app::copy_utils", "copied {} files", 3);
  log_debug("app::copy_utils", "not kept");
  set_log_sink(std::move(previous));
  EXPECT_EQ(read_file(log->file()), "[2026-12-16][05:20:01.123][\x1b[92mINFO\x1b[0m][VELLUMARK] copied 3 files\n");
}

}  // namespace
}  // namespace vellumark
