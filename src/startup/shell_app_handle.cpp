// The application handle over the shell's running application.
#include "src/startup/shell_app_handle.hpp"

#include <fmt/format.h>

namespace vellumark {

// Carries the calls of the application handle over to the running shell application. A window
// operation looks its label up first, returns the lookup's error when there is no such window, and
// otherwise acts on the window. Success therefore means that the window was found and the call
// made, not that the window manager complied.
Result<shell::Window*> ShellAppHandle::window(std::string_view label) {
  shell::Window* found = app_.window(label);
  if (found == nullptr) {
    return make_error(fmt::format("there is no window labelled \"{}\"", label));
  }
  return found;
}

Result<std::filesystem::path> ShellAppHandle::app_data_dir() {
  // An empty path counts as no folder, so a caller that gets a path can build file names on it.
  if (app_.data_dir().empty()) {
    return make_error("the shell has no application data folder");
  }
  return std::filesystem::path(app_.data_dir());
}

bool ShellAppHandle::has_window(std::string_view label) { return app_.window(label) != nullptr; }

// GTK gives a toplevel the focus only by presenting it, which also raises it.
Status ShellAppHandle::set_focus(std::string_view label) {
  auto found = window(label);
  if (!found) return found.error();
  (*found)->present();
  return ok_status();
}

Status ShellAppHandle::minimize(std::string_view label) {
  auto found = window(label);
  if (!found) return found.error();
  (*found)->minimize();
  return ok_status();
}

Status ShellAppHandle::show(std::string_view label) {
  auto found = window(label);
  if (!found) return found.error();
  (*found)->show();
  return ok_status();
}

Status ShellAppHandle::set_decorations(std::string_view label, bool decorated) {
  auto found = window(label);
  if (!found) return found.error();
  (*found)->set_decorations(decorated);
  return ok_status();
}

// The status says only that the event was handed to the shell, not that a page received it.
Status ShellAppHandle::emit(std::string_view event, const Json& payload) {
  app_.emit(event, payload);
  return ok_status();
}

}  // namespace vellumark
