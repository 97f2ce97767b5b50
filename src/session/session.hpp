// The session of one run: its record, SESSION_STATE, the session task and the session identifier.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/base/result.hpp"
#include "platform/runtime/async_mutex.hpp"

namespace vellumark {

struct Session {
  std::string uuid;
  std::string date;
  bool changed = false;
  std::string app_data_path;
};

// "session.json" as the session task writes it: two-space pretty JSON, keys in record order,
// UTF-8 unescaped, no line break after the closing brace. Fails on text that is not UTF-8.
Result<std::string> session_json_text(const Session& session);

// The slot is read and written only while `mutex` is held.
struct SessionState {
  SessionState() = default;
  explicit SessionState(runtime::AsyncMutex::Executor executor) : mutex(std::move(executor)) {}

  runtime::AsyncMutex mutex;
  std::optional<Session> slot;
};

// SESSION_STATE: filled by the session task, read by get_session_uuid, both on the shell
// runtime's workers. Created on first use and never destroyed.
SessionState& SESSION_STATE();

// What the session task takes from the process; replaced in tests.
struct SessionSource {
  std::function<const std::filesystem::path*()> app_data_path;  // null while empty
  std::function<std::string()> new_uuid;
  std::function<std::string()> local_date;  // "%Y-%m-%d"
};

SessionSource process_session_source();

// The steps of the session task against `state`. `finished` gets the task's outcome once: on the
// calling thread, or on the mutex's executor when the lock had to be waited for.
void run_session_task(SessionState& state, SessionSource source, std::function<void(Status)> finished);

// The start-up session task on SESSION_STATE; a failure is reported as a failed task.
void start_session();

// Answers the stored session's uuid, or the empty text while none is stored; waits (without a
// thread) while the session task holds the lock.
void get_session_uuid(SessionState& state, std::function<void(std::string)> answer);

// The current local date as "%Y-%m-%d".
std::string local_date_text();

}  // namespace vellumark
