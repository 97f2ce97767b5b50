// Link opening through GIO.
#include "platform/shell/services/opener_service.hpp"

#include <gio/gio.h>


#include <fmt/format.h>

namespace vellumark::embedded {
std::string_view opener_page_script();
}

namespace vellumark::shell {

namespace {

bool is_word_character(char c) { return g_ascii_isalnum(c) || c == '_'; }

}  // namespace

// The pattern ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ spelled out: one of the prefixes, a word
// character right after it, and at least one more character of any kind.
bool is_openable_link(std::string_view address) {
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (address.starts_with(prefix) && address.size() >= prefix.size() + 2 &&
        is_word_character(address[prefix.size()])) {
      return true;
    }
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
