// The window and opening commands.
#include "src/commands/window_commands.hpp"

#include "platform/shell/desktop_open.hpp"

namespace vellumark {

Json bring_to_front(AppHandle* app) {
  if (app != nullptr && app->has_window(MAIN_WINDOW_LABEL)) {
    (void)app->set_focus(MAIN_WINDOW_LABEL);
  }
  return nullptr;
}

bool is_web_or_mail_address(std::string_view text) {
  const shell::AddressScheme scheme = shell::outside_address_scheme(text);
  return scheme == shell::AddressScheme::web || scheme == shell::AddressScheme::mail;
}

bool open_something(const std::string& path) {
  if (path.empty()) {
    return false;
  }
  // The cause of a failure is discarded on purpose: the page only learns true or false.
  if (is_web_or_mail_address(path)) {
    return shell::launch_uri_with_desktop(path).ok();
  }
  return shell::launch_path_with_desktop(path).ok();
}

}  // namespace vellumark
