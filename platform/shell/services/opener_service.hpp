// Opening links for pages: only web, mail and telephone addresses, with the system's handler.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"
#include "platform/shell/command_call.hpp"
#include "platform/shell/desktop_open.hpp"

namespace vellumark::shell {

// True for "mailto:x...", "tel:x..." and "http(s)://x..." addresses, x a word character.
bool is_openable_link(std::string_view address);

// Hands an address to the system's default handler (never a shell).
using UriLauncher = std::function<Status(const std::string& uri)>;

// "open" takes `path`, the address; files are opened by the application's own command.
CommandAnswer call_opener_service(std::string_view command, const Json& args,
                                  const UriLauncher& launch = launch_uri_with_desktop);

std::string_view opener_page_script();

}  // namespace vellumark::shell
