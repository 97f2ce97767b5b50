// The native menu-event handler.
#pragma once

#include <string_view>

#include "platform/base/result.hpp"
#include "src/commands/app_handle.hpp"

namespace vellumark {

// Native menu selections; fatal when "main" is missing or the window operation or emit fails.
void handle_menu_event(AppHandle& app, std::string_view menu_id);

// Emits "menu-action" with MENU_ID as a JSON string.
Status emit_menu_action(AppHandle& app, std::string_view menu_id);

}  // namespace vellumark
