// The causes of a failed command that a creator can act on, named in its error text so that the
// page can say what happened while the log keeps the whole text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumark {

// "disk-full", "read-only", "permission-denied", "too-large", "too-deep", "name-too-long",
// "inside-tree", "not-a-file" or "same-target"; nothing when the text names none of them.
std::optional<std::string_view> failure_cause(std::string_view message);

// The message with " (cause: KIND)" appended when it names a cause.
std::string with_failure_cause(std::string message);

}  // namespace vellumark
