// The session record's file, the session task's steps and failures, and get_session_uuid.
#include "src/session/session.hpp"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include "src/session/app_data_path.hpp"
#include "src/session/uuid_v4.hpp"

namespace vellumark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Owns one scratch folder for as long as a test lives: made by the constructor, removed with all
// its content by the destructor.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the final name over the six X characters in the buffer it is given, so the
    // pattern has to be a string that can change, not a literal.
    std::string pattern = (fs::temp_directory_path() / "vm-session-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // The overload with an error code reports a failed removal instead of throwing; an exception
    // leaving a destructor would end the whole test run.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string read_file(const fs::path& path) {
  // A file that cannot be opened yields the empty text, so a caller's comparison fails with a
  // readable difference.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

constexpr const char* kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The folder pointer is handed on as it is, so the path must outlive the task, and nullptr plays
// the part of a folder not known yet. The uuid is copied into its callable.
SessionSource fixed_source(const fs::path* app_data, std::string uuid = kUuid) {
  return SessionSource{[app_data] { return app_data; }, [uuid] { return uuid; }, [] { return "2026-12-16"; }};
}

// Runs the task and waits for its outcome.
Status run_task(SessionState& state, SessionSource source) {
  std::promise<Status> outcome;
  run_session_task(state, std::move(source), [&](Status status) { outcome.set_value(std::move(status)); });
  auto future = outcome.get_future();
  // A wait over ten seconds is recorded as a failure, but get() below still blocks, so the promise
  // the callback refers to is not destroyed before an answer arrives.
  EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
  return future.get();
}

std::string uuid_of(SessionState& state) {
  std::promise<std::string> answer;
  get_session_uuid(state, [&](std::string uuid) { answer.set_value(std::move(uuid)); });
  auto future = answer.get_future();
  EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
  return future.get();
}

class SessionTask : public ::testing::Test {
 protected:
  // Declared before the state, whose spawner hands tasks to it: it is built first and destroyed
  // last.
  runtime::Runtime runtime_{2};
  SessionState state_{[this](runtime::Task task) { runtime_.spawn(std::move(task)); }};
  TempFolder temp_;
};

TEST_F(SessionTask, WritesTheFileByteForByte) {
  // Backslashes and non-ASCII letters are legal in Linux folder names.
  const fs::path app_data = temp_.path() / "Vellum \xc3\xbc\\data";
  ASSERT_TRUE(run_task(state_, fixed_source(&app_data)).ok());
  // The single backslash in the folder name becomes two in the JSON, while the bytes c3 bc go out
  // unescaped. No newline follows the closing brace.
  const std::string expected = std::string("{\n  \"uuid\": \"") + kUuid +
                               "\",\n  \"date\": \"2026-12-16\",\n  \"changed\": false,\n  \"app_data_path\": \"" +
                               temp_.path().string() + "/Vellum \xc3\xbc\\\\data\"\n}";
  EXPECT_EQ(read_file(app_data / "Sessions" / kUuid / "session.json"), expected);
  EXPECT_EQ(uuid_of(state_), kUuid);
}

TEST_F(SessionTask, AnswersTheEmptyTextBeforeTheTaskStoredItsRecord) {
  EXPECT_EQ(uuid_of(state_), "");
}

TEST_F(SessionTask, AWaitingCallAnswersOnlyOnceTheFileIsWritten) {
  const fs::path app_data = temp_.path();
  const fs::path file = app_data / "Sessions" / kUuid / "session.json";
  // Holding the lock first lines the task up before the call; the call must then see the file.
  auto held = state_.mutex.try_lock();
  ASSERT_TRUE(held.has_value());
  std::promise<Status> task_outcome;
  // The task queues for the lock before the call below does, so once the lock is free the task
  // goes first.
  run_session_task(state_, fixed_source(&app_data), [&](Status status) { task_outcome.set_value(status); });
  std::promise<std::pair<std::string, bool>> answer;
  // The file is looked for inside the callback, at the moment of the answer; looking later would
  // not show which came first.
  get_session_uuid(state_, [&](std::string uuid) { answer.set_value({uuid, fs::exists(file)}); });
  auto answered = answer.get_future();
  // Fifty milliseconds of silence show that the call waits for the lock instead of answering early
  // with the empty text.
  EXPECT_EQ(answered.wait_for(50ms), std::future_status::timeout);
  held->release();
  ASSERT_EQ(answered.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(answered.get(), std::make_pair(std::string(kUuid), true));
  EXPECT_TRUE(task_outcome.get_future().get().ok());
}

TEST_F(SessionTask, AnEmptyAppDataPathFailsTheTaskAndStoresNothing) {
  Status outcome = run_task(state_, fixed_source(nullptr));
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message, "the application data folder is not known yet");
  EXPECT_EQ(uuid_of(state_), "");
}

TEST_F(SessionTask, AFolderPathThatIsNotUnicodeFailsTheTask) {
  // The byte ff never occurs in valid UTF-8, though Linux accepts it in a name.
  const fs::path app_data = temp_.path() / "bad\xff";
  Status outcome = run_task(state_, fixed_source(&app_data));
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message, "the application data folder is not valid Unicode");
  EXPECT_EQ(uuid_of(state_), "");
  // The path is refused before anything is created on disk.
  EXPECT_FALSE(fs::exists(app_data));
}

TEST_F(SessionTask, AnUncreatableFolderStillStoresTheRecord) {
  // A plain file where the application data folder should be: "Sessions" cannot be made in it.
  const fs::path app_data = temp_.path() / "taken";
  std::ofstream(app_data) << "x";
  Status outcome = run_task(state_, fixed_source(&app_data));
  ASSERT_FALSE(outcome.ok());
  EXPECT_THAT(outcome.error().message, ::testing::StartsWith("cannot create the session folder "));
  // The record is stored before the folder is made, so the uuid stays readable although the task
  // failed.
  EXPECT_EQ(uuid_of(state_), kUuid);
  EXPECT_TRUE(fs::is_regular_file(app_data));
}

TEST_F(SessionTask, AnUnwritableFileLeavesTheFolderAndTheRecord) {
  const fs::path app_data = temp_.path();
  // A folder in place of "session.json" makes the file impossible to create.
  fs::create_directories(app_data / "Sessions" / kUuid / "session.json");
  Status outcome = run_task(state_, fixed_source(&app_data));
  ASSERT_FALSE(outcome.ok());
  EXPECT_THAT(outcome.error().message, ::testing::StartsWith("cannot create "));
  EXPECT_EQ(uuid_of(state_), kUuid);
}

TEST_F(SessionTask, ASecondRunLeavesTheFirstRunsFileUntouched) {
  const fs::path app_data = temp_.path();
  ASSERT_TRUE(run_task(state_, fixed_source(&app_data)).ok());
  const fs::path first_file = app_data / "Sessions" / kUuid / "session.json";
  const std::string first_text = read_file(first_file);

  // A fresh state on the same folder acts as the next start of the program; its different uuid
  // gives it a folder beside the first one.
  SessionState next_run([this](runtime::Task task) { runtime_.spawn(std::move(task)); });
  const std::string second_uuid = "9b2d3f40-1c5e-4a7b-8d9e-0f1a2b3c4d5e";
  ASSERT_TRUE(run_task(next_run, fixed_source(&app_data, second_uuid)).ok());
  EXPECT_EQ(read_file(first_file), first_text);
  EXPECT_TRUE(fs::exists(app_data / "Sessions" / second_uuid / "session.json"));
  EXPECT_EQ(uuid_of(next_run), second_uuid);
}

TEST(SessionUuid, IsARandomVersion4UuidInHyphenatedLowerCase) {
  const std::string first = new_uuid_v4();
  // The fixed 4 is the version digit; 8, 9, a or b carries the variant bits 10 at its top.
  EXPECT_THAT(first, ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
  EXPECT_NE(first, new_uuid_v4());
}

TEST(SessionDate, IsTheLocalDateInIsoForm) {
  // Only the shape is checked, since the value changes with the day.
  EXPECT_THAT(local_date_text(), ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}"));
}

TEST(AppDataPathCell, IsWrittenOnlyOnce) {
  WriteOnceCell<fs::path> cell;
  EXPECT_EQ(cell.get(), nullptr);
  EXPECT_TRUE(cell.set("/first"));
  // The refused second write returns false and leaves "/first" in place, as the last check shows.
  EXPECT_FALSE(cell.set("/second"));
  ASSERT_NE(cell.get(), nullptr);
  EXPECT_EQ(*cell.get(), "/first");
}

}  // namespace
}  // namespace vellumark
