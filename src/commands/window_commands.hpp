// The window and opening commands and the native menu-event handler.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"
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

// Native menu selections; fatal when "main" is missing or the window operation or emit fails.
void handle_menu_event(AppHandle& app, std::string_view menu_id);

// Emits "menu-action" with MENU_ID as a JSON string.
Status emit_menu_action(AppHandle& app, std::string_view menu_id);

}  // namespace vellumark
