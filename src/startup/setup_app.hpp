// The set-up hook: run once by the shell when the application and its window "main" are ready.
#pragma once

#include <filesystem>
#include <functional>

#include "platform/base/result.hpp"
#include "src/commands/app_handle.hpp"
#include "src/session/app_data_path.hpp"

namespace vellumark {

// Fills APP_DATA_PATH, takes the native frame off the window "main" and spawns the session
// task on the shell's runtime. Its failures are fatal (exit code 101); it never returns an error.
Status setup_app(AppHandle& app);

// The same steps against a cell and a session starter of the caller's.
Status setup_app_with(AppHandle& app, WriteOnceCell<std::filesystem::path>& app_data_path,
                      const std::function<void()>& spawn_session);

}  // namespace vellumark
