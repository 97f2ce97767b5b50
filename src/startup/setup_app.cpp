// The set-up hook.
#include "src/startup/setup_app.hpp"

#include <fmt/format.h>

#include "platform/runtime/runtime.hpp"
#include "src/startup/fatal.hpp"
#include "src/session/session.hpp"

namespace vellumark {

Status setup_app_with(AppHandle& app, WriteOnceCell<std::filesystem::path>& app_data_path,
                      const std::function<void()>& spawn_session) {
  auto folder = app.app_data_dir();
  if (!folder) {
    fatal_exit(fmt::format("failed to resolve the application data folder: {}", folder.error().message));
  }
  if (!app_data_path.set(*folder)) {
    fatal_exit("the application data folder was already set");
  }
  if (!app.has_window(MAIN_WINDOW_LABEL)) {
    fatal_exit("there is no window labelled \"main\"");
  }
  // The page draws its own title bar; a window manager that refuses is only cosmetic.
  (void)app.set_decorations(MAIN_WINDOW_LABEL, false);
  spawn_session();
  return ok_status();
}

Status setup_app(AppHandle& app) {
  return setup_app_with(app, APP_DATA_PATH(), [] { runtime::shell_runtime().spawn(start_session); });
}

}  // namespace vellumark
