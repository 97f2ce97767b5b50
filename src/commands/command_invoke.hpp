// Runs a command to its end on the calling thread, whatever its mode; for tools and tests.
#pragma once

#include <string_view>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"

namespace vellumark {

// An unknown name is rejected with the "Command ... not found" text.
Result<Json> invoke_command_blocking(std::string_view name, const Json& args);

}  // namespace vellumark
