// Operating-system facts from uname and the environment.
#include "platform/shell/services/os_service.hpp"

#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>

#include <fmt/format.h>

namespace vellumark::shell {
namespace {

// "6.1.0-18-amd64" -> "6.1.0": the numeric major.minor.patch part of a kernel release.
std::string numeric_version(std::string_view release) {
  // Stops at the first character that is neither digit nor dot, so a release starting with a
  // letter gives an empty string. The cast matters because isdigit is undefined for negative char
  // values.
  std::size_t end = 0;
  while (end < release.size() && (std::isdigit(static_cast<unsigned char>(release[end])) || release[end] == '.')) {
    ++end;
  }
  return std::string(release.substr(0, end));
}

}  // namespace

// Only the version and architecture are asked of the system; if uname fails, the version stays
// empty and the architecture "x86_64".
OsFacts current_os_facts() {
  struct utsname names {};
  std::string release;
  std::string machine = "x86_64";
  if (uname(&names) == 0) {
    release = names.release;
    machine = names.machine;
  }
  return OsFacts{"\n", "linux", "linux", "unix", numeric_version(release), machine, ""};
}

// The dumped JSON doubles as a JavaScript object literal. Freezing locks its fields, the property
// flags lock the global itself; doubled braces are fmt's escape for single ones.
std::string os_page_script(const OsFacts& facts) {
  const Json record{{"eol", facts.eol},         {"os_type", facts.os_type},
                    {"platform", facts.platform}, {"family", facts.family},
                    {"version", facts.version},   {"arch", facts.arch},
                    {"exe_extension", facts.exe_extension}};
  return fmt::format(
      "Object.defineProperty(window, \"__SHELL_OS__\", {{ value: Object.freeze({}), writable: false, "
      "configurable: false }});\n",
      record.dump());
}

// "fr_FR@euro" is cut at 5 to "fr_FR" and becomes "fr-FR"; "C.UTF-8" is cut to "C" and gives an
// empty string. Without a dot or at sign, the whole name is kept.
std::string bcp47_from_posix_locale(std::string_view posix) {
  const std::size_t cut = posix.find_first_of(".@");
  std::string_view base = posix.substr(0, cut);
  if (base.empty() || base == "C" || base == "POSIX") {
    return {};
  }
  std::string tag(base);
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

// The first variable that is set and not empty decides, even if it names no language: LC_ALL=C
// gives null although LANG is es_ES.UTF-8.
Json current_locale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      std::string tag = bcp47_from_posix_locale(value);
      return tag.empty() ? Json(nullptr) : Json(tag);
    }
  }
  return nullptr;
}

// The facts are gathered anew on each call. `eol` has no command here; pages get it from the page
// script.
CommandAnswer call_os_service(std::string_view command, const Json&) {
  const OsFacts facts = current_os_facts();
  if (command == "locale") return CommandAnswer::of_value(current_locale());
  if (command == "os_type") return CommandAnswer::of_value(facts.os_type);
  if (command == "platform") return CommandAnswer::of_value(facts.platform);
  if (command == "family") return CommandAnswer::of_value(facts.family);
  if (command == "version") return CommandAnswer::of_value(facts.version);
  if (command == "arch") return CommandAnswer::of_value(facts.arch);
  if (command == "exe_extension") return CommandAnswer::of_value(facts.exe_extension);
  return CommandAnswer::of_error(fmt::format("plugin:os|{} is not supported", command));
}

}  // namespace vellumark::shell
