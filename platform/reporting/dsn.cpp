// Parsing of error-report endpoint addresses.
#include "platform/reporting/dsn.hpp"

#include <charconv>

#include <fmt/format.h>

namespace vellumark::reporting {
namespace {

// Splits an error-report address into scheme, keys, host, port, path and project id, and builds
// the request addresses and the authentication header from these parts. parse_dsn takes the scheme
// first, drops query and fragment, and then reads the authority before the path; the first problem
// found ends it with an error. The host is stored without IPv6 brackets and the port is filled in
// even when the text has none, so base_url puts the brackets back and leaves out a default port.
std::uint16_t default_port(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

// Accepts ASCII digits and refuses empty text.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string base_url(const Dsn& dsn) {
  // A colon is the sole sign of an IPv6 host here, which is why parse_dsn refuses a colon in a
  // host written without brackets.
  const bool ipv6 = dsn.host.find(':') != std::string::npos;
  std::string url = fmt::format("{}://{}", dsn.scheme, ipv6 ? "[" + dsn.host + "]" : dsn.host);
  if (dsn.port != default_port(dsn.scheme)) url += fmt::format(":{}", dsn.port);
  // The path is empty or starts with a slash and has no slash at its end, so callers can add
  // "/api/" directly: path "/sub" and project 42 give "/sub/api/42/envelope/".
  return url + dsn.path;
}

Error dsn_error(std::string_view text, std::string_view reason) {
  return make_error(fmt::format("invalid error-report address \"{}\": {}", text, reason));
}

}  // namespace

std::string Dsn::envelope_url() const { return fmt::format("{}/api/{}/envelope/", base_url(*this), project_id); }

std::string Dsn::store_url() const { return fmt::format("{}/api/{}/store/", base_url(*this), project_id); }

std::string Dsn::auth_header(std::string_view client_name) const {
  std::string value = fmt::format("Sentry sentry_version=7, sentry_client={}, sentry_key={}", client_name, public_key);
  if (!secret_key.empty()) value += fmt::format(", sentry_secret={}", secret_key);
  return value;
}

Result<Dsn> parse_dsn(std::string_view text) {
  Dsn dsn;
  dsn.original = std::string(text);
  const auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return dsn_error(text, "no scheme");
  dsn.scheme = std::string(text.substr(0, scheme_end));
  if (dsn.scheme != "http" && dsn.scheme != "https") return dsn_error(text, "scheme must be http or https");
  std::string_view rest = text.substr(scheme_end + 3);
  // Cut before the slash and the "@" are searched for, so neither is found inside a query or
  // fragment.
  if (rest.find_first_of("?#") != std::string_view::npos) rest = rest.substr(0, rest.find_first_of("?#"));

  // The authority ends at the first slash, as in any URL: an "@" further on belongs to the
  // path and must not move the host there.
  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  // The last "@" parts the keys from the host, so an earlier one stays in the user part.
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return dsn_error(text, "no public key");
  std::string_view user = authority.substr(0, at);
  authority = authority.substr(at + 1);
  const auto colon = user.find(':');
  dsn.public_key = std::string(user.substr(0, colon));
  // Split at the first colon, so a secret may hold further colons.
  if (colon != std::string_view::npos) dsn.secret_key = std::string(user.substr(colon + 1));
  if (dsn.public_key.empty()) return dsn_error(text, "no public key");
  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return dsn_error(text, "unclosed IPv6 host");
    dsn.host = std::string(authority.substr(1, close - 1));
    // Only an IPv6 address goes in brackets; anything else would be written out without them.
    const bool address_like = dsn.host.find(':') != std::string::npos &&
                              dsn.host.find_first_not_of("0123456789abcdefABCDEF:.") == std::string::npos;
    if (!address_like) return dsn_error(text, "not an IPv6 address in brackets");
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return dsn_error(text, "bad port");
      port_text = after.substr(1);
    }
  } else {
    // An unbracketed "fe80::1" is split at its last colon into host "fe80:" and port "1"; the
    // colon left in the host gets it refused below.
    const auto port_colon = authority.rfind(':');
    dsn.host = std::string(authority.substr(0, port_colon));
    if (port_colon != std::string_view::npos) port_text = authority.substr(port_colon + 1);
  }
  if (dsn.host.empty()) return dsn_error(text, "no host");
  // Written out, a host with a colon is taken for an IPv6 address: only brackets make it one.
  if (authority.front() != '[' && dsn.host.find(':') != std::string::npos) {
    return dsn_error(text, "an IPv6 host must be written in brackets");
  }
  dsn.port = default_port(dsn.scheme);
  if (port_text.data() != nullptr && !port_text.empty()) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    // Parsing must use up the whole text, so "80x" fails; 0 and values such as 70000, which fit
    // `value` but not a port, fail too.
    if (ec != std::errc{} || end != port_text.data() + port_text.size() || value == 0 || value > 65535) {
      return dsn_error(text, "bad port");
    }
    dsn.port = static_cast<std::uint16_t>(value);
  } else if (authority.find(':') != std::string_view::npos && authority.front() != '[') {
    return dsn_error(text, "bad port");
  }

  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const auto last = path.rfind('/');
  if (last == std::string_view::npos) return dsn_error(text, "no project id");
  dsn.project_id = std::string(path.substr(last + 1));
  dsn.path = std::string(path.substr(0, last));
  if (!all_digits(dsn.project_id)) return dsn_error(text, "project id must be a number");
  return dsn;
}

}  // namespace vellumark::reporting
