// The session record, its file and the start-up session task.
#include "src/session/session.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "platform/base/c_handles.hpp"
#include "platform/base/json.hpp"
#include "platform/base/utf8.hpp"
#include "src/session/app_data_path.hpp"
#include "src/session/uuid_v4.hpp"

namespace vellumark {
namespace {

// Opening with "wb" empties a file that already exists, so a failure after this point leaves the
// old content gone.
Status write_whole_file(const std::filesystem::path& path, const std::string& text) {
  FileHandle file(std::fopen(path.c_str(), "wb"));
  if (file == nullptr) {
    return make_error(fmt::format("cannot create {}: {}", path.string(), std::strerror(errno)));
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  // Saved before the close, which may change errno; the message below uses this value when the
  // write itself failed, and the later one when only the close did.
  const int write_errno = errno;
  // Buffered text may reach the disk only on closing, so a full fwrite count alone does not prove
  // the file was written.
  const bool closed = close_file(file);
  if (!written || !closed) {
    return make_error(
        fmt::format("cannot write {}: {}", path.string(), std::strerror(written ? errno : write_errno)));
  }
  return ok_status();
}

}  // namespace

Result<std::string> session_json_text(const Session& session) {
  Json json = Json::object();
  json["uuid"] = session.uuid;
  json["date"] = session.date;
  json["changed"] = session.changed;
  json["app_data_path"] = session.app_data_path;
  try {
    return json.dump(2);
  } catch (const Json::exception& failure) {
    return make_error(fmt::format("cannot write the session as JSON: {}", failure.what()));
  }
}

SessionState& SESSION_STATE() {
  static auto* const state = new SessionState();
  return *state;
}

std::string local_date_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // A four-digit year gives 10 characters plus the terminating null, which fits in 16.
  char text[16] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

SessionSource process_session_source() {
  // The cell is read when the task calls the function, not when the source is built.
  return SessionSource{[] { return APP_DATA_PATH().get(); }, new_uuid_v4, local_date_text};
}

// The queued callback keeps only a reference to `state`, so the state must outlive the wait for
// the lock. Both checks before the lock report through `finished` and leave the slot untouched.
void run_session_task(SessionState& state, SessionSource source, std::function<void(Status)> finished) {
  const std::filesystem::path* app_data = source.app_data_path();
  if (app_data == nullptr) {
    finished(make_error("the application data folder is not known yet"));
    return;
  }
  Session session;
  session.uuid = source.new_uuid();
  session.date = source.local_date();
  session.app_data_path = app_data->native();
  // Native paths on this platform are plain bytes and need not be UTF-8, which JSON text requires;
  // checking here stops before a folder is made.
  if (!is_valid_utf8(session.app_data_path)) {
    finished(make_error("the application data folder is not valid Unicode"));
    return;
  }
  // Built before `session` is moved into the callback below. With app data "/data" and uuid "u1"
  // it is "/data/Sessions/u1".
  std::filesystem::path folder = *app_data / "Sessions" / session.uuid;

  // The lock is kept from storing the record until the file is written, so that a waiting
  // get_session_uuid answers only once the file it names exists.
  state.mutex.lock_async([&state, session = std::move(session), folder = std::move(folder),
                          finished = std::move(finished)](runtime::AsyncLock lock) mutable {
    state.slot = std::move(session);
    std::error_code error;
    // Creates missing parents such as "Sessions" too, and a folder that already exists is not an
    // error.
    std::filesystem::create_directories(folder, error);
    if (error) {
      lock.release();
      finished(make_error(fmt::format("cannot create the session folder {}: {}", folder.string(), error.message())));
      return;
    }
    const Session stored = *state.slot;
    auto text = session_json_text(stored);
    if (!text) {
      lock.release();
      finished(text.error());
      return;
    }
    Status written = write_whole_file(folder / "session.json", *text);
    // Released before `finished` runs, as on the failure paths, so the callback can take the same
    // mutex without waiting on this task.
    lock.release();
    finished(std::move(written));
  });
}

void start_session() {
  run_session_task(SESSION_STATE(), process_session_source(), [](Status outcome) {
    if (!outcome) {
      runtime::report_task_failure("the session task failed: " + outcome.error().message);
    }
  });
}

void get_session_uuid(SessionState& state, std::function<void(std::string)> answer) {
  state.mutex.lock_async([&state, answer = std::move(answer)](runtime::AsyncLock lock) {
    // Copied while the lock is held, because the slot may not be read after the release; `answer`
    // then runs without the lock.
    std::string uuid = state.slot ? state.slot->uuid : std::string();
    lock.release();
    answer(std::move(uuid));
  });
}

}  // namespace vellumark
