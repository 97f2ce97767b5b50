// Where a window may go: our own pages stay in it, web links go to the desktop's browser.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace vellumark::shell {

enum class NavigationVerdict {
  stay,          // one of our own pages: the window loads it
  open_outside,  // an http(s) address: the desktop's browser opens it, the window stays put
  refuse,        // anything else: nothing happens
};

NavigationVerdict judge_navigation(std::string_view uri);

// Hands a web address to the desktop's default browser.
using LinkOpener = std::function<Status(const std::string& uri)>;

// The desktop's handler for the address (see desktop_open.hpp).
Status open_link_with_desktop(const std::string& uri);

}  // namespace vellumark::shell
