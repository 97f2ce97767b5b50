// Running our code inside a C callback (GLib, GTK, WebKit): nothing may leave it, and a failure
// is logged rather than lost.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vellumark {

// Logs "<what>: <reason>" (or "<what>" when the failure carries no reason) as an error under
// `target`; a failure of the log itself is dropped.
void log_guarded_failure(std::string_view target, std::string_view what, const char* reason) noexcept;

// Runs `work`; true when it returned. Any exception, standard or not, is caught and logged under
// `target` with `what`, the failure's description: a text, or a callable that gives one, called
// only on failure (for a description that costs something to build).
template <typename Describe, typename Work>
bool call_guarded(std::string_view target, Describe&& what, Work&& work) noexcept {
  const auto describe = [&]() -> std::string {
    try {
      if constexpr (std::is_invocable_v<Describe&>) {
        return std::string(what());
      } else {
        return std::string(std::string_view(what));
      }
    } catch (...) {
      return "a callback failed";
    }
  };
  try {
    std::forward<Work>(work)();
    return true;
  } catch (const std::exception& failure) {
    log_guarded_failure(target, describe(), failure.what());
  } catch (...) {
    log_guarded_failure(target, describe(), nullptr);
  }
  return false;
}

}  // namespace vellumark
