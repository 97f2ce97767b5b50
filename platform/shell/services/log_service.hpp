// The log service for pages: a page's record joins the native log.
#pragma once

#include <string_view>

#include "platform/base/json.hpp"
#include "platform/shell/command_call.hpp"

namespace vellumark::shell {

// "log" takes `level` (1 trace, 2 debug, 3 info, 4 warn, 5 error), `message` and an optional
// `location`, which becomes the record's target.
CommandAnswer call_log_service(std::string_view command, const Json& args);

}  // namespace vellumark::shell
