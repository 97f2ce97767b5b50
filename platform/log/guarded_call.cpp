// The log line of a failure caught at a C callback.
#include "platform/log/guarded_call.hpp"

#include "platform/log/log_sink.hpp"

namespace vellumark {

void log_guarded_failure(std::string_view target, std::string_view what, const char* reason) noexcept {
  try {
    if (reason != nullptr) {
      log_error(target, "{}: {}", what, reason);
    } else {
      log_error(target, "{}", what);
    }
  } catch (...) {
    // The log cannot take the line; the callback still returns normally.
  }
}

}  // namespace vellumark
