// Handing addresses and files to the desktop's default handlers, and the one rule for which
// texts count as outside addresses.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace vellumark::shell {

enum class AddressScheme {
  none,       // not an outside address (a path, another scheme, or a scheme with nothing after it)
  web,        // http:// or https://
  mail,       // mailto:
  telephone,  // tel:
};

// The outside-address scheme `text` starts with. Schemes compare without regard to letter case,
// as URIs define them (ASCII only, independent of the locale); something must follow the scheme.
AddressScheme outside_address_scheme(std::string_view text);

// Launches the desktop's default handler for `uri` through GIO (no shell involved); a failure
// carries the desktop's reason.
Status launch_uri_with_desktop(const std::string& uri);

// Launches the desktop's default handler for the file or folder at `path` (relative paths are
// taken from the working folder), given whole as a file:// URI.
Status launch_path_with_desktop(const std::string& path);

}  // namespace vellumark::shell
