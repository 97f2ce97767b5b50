// Causes recognised by the system's own texts for the errors behind them.
#include "src/commands/failure_cause.hpp"

#include <array>
#include <cerrno>
#include <utility>

#include "platform/base/fd.hpp"

namespace vellumark {
namespace {

struct ErrnoCause {
  int code;
  std::string_view cause;
};

// The messages carry the system's description of an errno, which follows the process's locale;
// it is looked up the same way here, so the match holds in every language.
constexpr std::array ERRNO_CAUSES{
    ErrnoCause{ENOSPC, "disk-full"},         ErrnoCause{EDQUOT, "disk-full"},
    ErrnoCause{EROFS, "read-only"},          ErrnoCause{EACCES, "permission-denied"},
    ErrnoCause{EPERM, "permission-denied"},  ErrnoCause{EFBIG, "too-large"},
    ErrnoCause{ENAMETOOLONG, "name-too-long"}, ErrnoCause{ELOOP, "too-deep"},
};

struct TextCause {
  std::string_view text;
  std::string_view cause;
};

// Texts of our own for the same causes.
constexpr std::array TEXT_CAUSES{
    TextCause{"without large-file records", "too-large"},
    TextCause{"bytes free", "disk-full"},
    TextCause{"symbolic-link cycle", "too-deep"},
    TextCause{"inside the folder it packs", "inside-tree"},
    TextCause{"not a regular file", "not-a-file"},
    TextCause{"would be written to one place", "same-target"},
    TextCause{"the folder it goes into is gone", "folder-gone"},
};

}  // namespace

std::optional<std::string_view> failure_cause(std::string_view message) {
  for (const TextCause& known : TEXT_CAUSES) {
    if (message.find(known.text) != std::string_view::npos) return known.cause;
  }
  for (const ErrnoCause& known : ERRNO_CAUSES) {
    if (message.find(system_error_text(known.code)) != std::string_view::npos) return known.cause;
  }
  return std::nullopt;
}

std::string with_failure_cause(std::string message) {
  if (auto cause = failure_cause(message)) {
    message += " (cause: ";
    message += *cause;
    message += ')';
  }
  return message;
}

}  // namespace vellumark
