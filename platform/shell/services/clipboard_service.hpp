// Clipboard text for pages (GTK's CLIPBOARD selection).
#pragma once

#include <memory>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/shell/command_call.hpp"

namespace vellumark::shell {

// Must run on the main thread. read_text answers the text (an error when the clipboard holds
// none); write_text takes `text`. Image commands are not offered.
void call_clipboard_service(std::string_view command, const Json& args, std::shared_ptr<Responder> responder);

}  // namespace vellumark::shell
