// The services that act on a shell window, called with the window itself: the toolkit handles
// behind it are taken out here, so that their callers need not know the toolkit.
#pragma once

#include <memory>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/shell/access_policy.hpp"
#include "platform/shell/app.hpp"
#include "platform/shell/command_call.hpp"
#include "platform/shell/services/window_service.hpp"

namespace vellumark::shell {

// The dialog service with `parent` (may be null: the dialog then has no parent window).
void call_dialog_service_on(Window* parent, FsScope& scope, std::string_view command, const Json& args,
                            std::shared_ptr<Responder> responder);

// The window service on `window` and its web view.
CommandAnswer call_window_service_on(Window& window, std::string_view command, const Json& args);

// The window service's commands about the page's recovery; false for any other command.
//   page_recovery {wait?: boolean} -> what the window's earlier page left (PageLedger::take)
//   set_page_note {key: text, note: any} -> null; a null note removes the key's
bool call_page_recovery_on(Window& window, std::string_view command, const CommandCall& call);

// watch_window_size on `window`; nothing happens for a null window.
void watch_window_size_of(Window* window, ResizeHandler resized);

}  // namespace vellumark::shell
