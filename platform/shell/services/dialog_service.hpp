// Native dialogs for pages (message, confirm, ask, open, save) on GTK; a path picked in the
// open or save dialog widens the file-system scope for the rest of the run.
#pragma once

#include <memory>
#include <string_view>

#include <gtk/gtk.h>

#include "platform/base/json.hpp"
#include "platform/shell/access_policy.hpp"
#include "platform/shell/command_call.hpp"

namespace vellumark::shell {

// Must run on the main thread. The dialog is modal to `parent` (may be null) and answers
// through `responder` once the user has closed it; the main loop keeps running meanwhile.
//   message {message, title?, kind?, okButtonLabel?} -> null
//   confirm / ask {message, title?, kind?, okButtonLabel?, cancelButtonLabel?} -> boolean
//   open {title?, multiple?, directory?, recursive?, defaultPath?, filters?: [{name, extensions}]}
//        -> a path, a list of paths (multiple) or null when cancelled
//   save {title?, defaultPath?, filters?}      -> a path or null
void call_dialog_service(GtkWindow* parent, FsScope& scope, std::string_view command, const Json& args,
                         std::shared_ptr<Responder> responder);

// The page script that routes the page's alert and confirm boxes to the native dialogs.
std::string_view dialog_page_script();

}  // namespace vellumark::shell
