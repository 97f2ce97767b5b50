// Where a window may go, and handing web links to the desktop.
#include "platform/shell/navigation.hpp"

#include <gio/gio.h>

#include "platform/shell/channel.hpp"

namespace vellumark::shell {

NavigationVerdict judge_navigation(std::string_view uri) {
  if (is_app_origin_uri(uri) || uri == "about:blank") {
    return NavigationVerdict::stay;
  }
  for (std::string_view scheme : {"http://", "https://"}) {
    if (uri.size() > scheme.size() && g_ascii_strncasecmp(uri.data(), scheme.data(), scheme.size()) == 0) {
      return NavigationVerdict::open_outside;
    }
  }
  return NavigationVerdict::refuse;
}

Status open_link_with_desktop(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string message = error != nullptr ? error->message : "no handler";
    g_clear_error(&error);
    return make_error("cannot open " + uri + ": " + message);
  }
  return ok_status();
}

}  // namespace vellumark::shell
