// Outside addresses and the desktop's default handlers, through GIO.
#include "platform/shell/desktop_open.hpp"

#include <gio/gio.h>

#include <filesystem>
#include <system_error>

#include "platform/base/glib_string.hpp"

namespace vellumark::shell {
namespace {

// Hands URIs and paths to the desktop's default handlers through GIO, and sorts texts by the
// outside scheme they start with. Both launch functions end in a helper that turns GIO's success
// flag and GError into a Status. That helper takes over the error: it copies the message first,
// then frees it, so callers must not touch the error afterwards.
Status launched(gboolean ok, GError* error) {
  if (ok) return ok_status();
  std::string message = error != nullptr ? error->message : "no handler";
  g_clear_error(&error);
  return make_error(std::move(message));
}

}  // namespace

AddressScheme outside_address_scheme(std::string_view text) {
  struct Known {
    std::string_view prefix;
    AddressScheme scheme;
  };
  static constexpr Known KNOWN[] = {{"http://", AddressScheme::web},
                                    {"https://", AddressScheme::web},
                                    {"mailto:", AddressScheme::mail},
                                    {"tel:", AddressScheme::telephone}};
  for (const Known& known : KNOWN) {
    // The strict size test keeps the comparison inside the view and demands something after the
    // scheme: "tel:" is 4 characters against 4 and gives none, "tel:1" gives telephone.
    if (text.size() > known.prefix.size() &&
        g_ascii_strncasecmp(text.data(), known.prefix.data(), known.prefix.size()) == 0) {
      return known.scheme;
    }
  }
  return AddressScheme::none;
}

Status launch_uri_with_desktop(const std::string& uri) {
  GError* error = nullptr;
  const gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  return launched(ok, error);
}

Status launch_path_with_desktop(const std::string& path) {
  std::error_code failure;
  const std::filesystem::path absolute = std::filesystem::absolute(path, failure);
  if (failure) return make_error(failure.message());
  GError* error = nullptr;
  GlibString uri(g_filename_to_uri(absolute.c_str(), nullptr, &error));
  if (uri == nullptr) return launched(FALSE, error);
  return launched(g_app_info_launch_default_for_uri(uri.get(), nullptr, &error), error);
}

}  // namespace vellumark::shell
