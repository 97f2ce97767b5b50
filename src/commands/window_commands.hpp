// The window and opening commands.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "src/commands/app_handle.hpp"

namespace vellumark {

// Focuses the window "main" when there is one (failures ignored); answers null. APP may be null
// (no application, as in tools/invoke).
Json bring_to_front(AppHandle* app);

// An http, https or mailto address (scheme in any letter case), which open_something hands over
// as the address it is rather than as a file name.
bool is_web_or_mail_address(std::string_view text);

// Opens PATH with the desktop's default handler for it. No shell is involved: a path becomes one
// file:// URI, so quotes, "&", "$( )" or a leading "-" cannot split it or run anything; a web or
// mail address goes to its handler as given. True when a handler was launched.
bool open_something(const std::string& path);

}  // namespace vellumark
