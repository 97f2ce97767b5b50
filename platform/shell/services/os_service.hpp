// Operating-system facts for pages: published once in a page script, plus the locale query.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/shell/command_call.hpp"

namespace vellumark::shell {

struct OsFacts {
  std::string eol;
  std::string os_type;
  std::string platform;
  std::string family;
  std::string version;
  std::string arch;
  std::string exe_extension;
};

OsFacts current_os_facts();

// The script that publishes the facts as the read-only global `__SHELL_OS__`.
std::string os_page_script(const OsFacts& facts);

// A POSIX locale name ("es_ES.UTF-8", "fr_FR@euro", "C") in BCP-47 form ("es-ES"); empty when
// the name says nothing about a language.
std::string bcp47_from_posix_locale(std::string_view posix);

// The locale from LC_ALL, LC_MESSAGES or LANG, in that order; null when none names a language.
Json current_locale();

CommandAnswer call_os_service(std::string_view command, const Json& args);

}  // namespace vellumark::shell
