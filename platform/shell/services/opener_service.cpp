// Link opening on the desktop.
#include "platform/shell/services/opener_service.hpp"

#include <fmt/format.h>

#include "platform/shell/desktop_open.hpp"

namespace vellumark::embedded {
std::string_view opener_page_script();
}

namespace vellumark::shell {

// Which schemes are outside addresses is the desktop rule's; on top of it comes the open scope's
// pattern "^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+", written out (std::regex trips the
// sanitizer build's warnings). The pattern is matched as written, so its schemes are lower case
// only; after the scheme come a word character and at least one more that is not a line break.
bool is_openable_link(std::string_view address) {
  if (outside_address_scheme(address) == AddressScheme::none) return false;
  auto is_word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (std::string_view scheme : {"mailto:", "tel:", "http://", "https://"}) {
    if (!address.starts_with(scheme)) continue;
    std::string_view rest = address.substr(scheme.size());
    if (rest.size() >= 2 && is_word(rest[0]) && rest[1] != '\n' && rest[1] != '\r') return true;
  }
  return false;
}

CommandAnswer call_opener_service(std::string_view command, const Json& args, const UriLauncher& launch) {
  if (command != "open") {
    return CommandAnswer::of_error(fmt::format("plugin:shell|{} is not supported", command));
  }
  auto path = args.is_object() ? args.find("path") : args.end();
  if (!args.is_object() || path == args.end() || !path->is_string()) {
    return CommandAnswer::of_error("invalid args `path` for command `open`: expected a string");
  }
  const std::string& address = path->get_ref<const std::string&>();
  if (!is_openable_link(address)) {
    return CommandAnswer::of_error(fmt::format("not allowed to open `{}`: only web, mail and telephone links", address));
  }
  if (auto launched = launch(address); !launched) {
    return CommandAnswer::of_error(fmt::format("failed to open {}: {}", address, launched.error().message));
  }
  return CommandAnswer::of_value(nullptr);
}

std::string_view opener_page_script() { return embedded::opener_page_script(); }

}  // namespace vellumark::shell
