// Where a window may go, and handing web links to the desktop.
#include "platform/shell/navigation.hpp"

#include "platform/shell/channel.hpp"
#include "platform/shell/desktop_open.hpp"

namespace vellumark::shell {

NavigationVerdict judge_navigation(std::string_view uri) {
  if (is_app_origin_uri(uri) || uri == "about:blank") {
    return NavigationVerdict::stay;
  }
  if (outside_address_scheme(uri) == AddressScheme::web) return NavigationVerdict::open_outside;
  return NavigationVerdict::refuse;
}

Status open_link_with_desktop(const std::string& uri) {
  if (auto opened = launch_uri_with_desktop(uri); !opened) {
    return make_error("cannot open " + uri + ": " + opened.error().message);
  }
  return ok_status();
}

}  // namespace vellumark::shell
