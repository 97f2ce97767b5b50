// Link opening through GIO.
#include "platform/shell/services/opener_service.hpp"

#include <gio/gio.h>


#include <fmt/format.h>

namespace vellumark::embedded {
std::string_view opener_page_script();
}

namespace vellumark::shell {

// The pattern "^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+", written out: std::regex trips the
// sanitizer build's warnings. After the scheme comes a word character and at least one more
// character that is not a line break.
bool is_openable_link(std::string_view address) {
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

Status launch_default_for_uri(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string message = error != nullptr ? error->message : "no handler";
    g_clear_error(&error);
    return make_error(message);
  }
  return ok_status();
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
