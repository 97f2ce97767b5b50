// The parts of an error-report endpoint address and the URLs and header derived from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace vellumark::reporting {

struct Dsn {
  std::string scheme;      // "http" or "https"
  std::string public_key;
  std::string secret_key;  // empty for every modern endpoint
  std::string host;        // without brackets, also for IPv6
  std::uint16_t port = 0;  // the scheme's default when the address names none
  std::string path;        // the prefix before the project id, "" or "/prefix"
  std::string project_id;
  std::string original;    // the address as given

  // "scheme://host[:port]path/api/PROJECT/envelope/"; the port is written only when it is not
  // the scheme's default.
  std::string envelope_url() const;
  std::string store_url() const;
  // The value of the X-Sentry-Auth header.
  std::string auth_header(std::string_view client_name) const;
};

// Accepts "scheme://public[:secret]@host[:port][/path]/project" with scheme http or https.
Result<Dsn> parse_dsn(std::string_view text);

}  // namespace vellumark::reporting
