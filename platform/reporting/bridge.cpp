// Turning the bridge's command arguments into envelopes and breadcrumbs.
#include "platform/reporting/bridge.hpp"

#include <charconv>
#include <string>

#include <fmt/format.h>

#include "platform/shell/call_errors.hpp"

namespace vellumark::reporting {
namespace {

// Checks JSON command arguments and passes them to the reporting client: an envelope as raw bytes,
// a breadcrumb as a filtered JSON object. Malformed arguments become error results built here, and
// success is a JSON null. A separate helper fills the debug flag into the page script's text.
Error arg_error(std::string_view key, std::string_view command, std::string_view reason) {
  return make_error(shell::invalid_args_text(key, command, reason));
}

std::optional<std::uint8_t> byte_value(const Json& value) {
  // A number written as 3.0 is refused too, since only JSON integers count.
  if (!value.is_number_integer()) return std::nullopt;
  const auto n = value.get<std::int64_t>();
  if (n < 0 || n > 255) return std::nullopt;
  return static_cast<std::uint8_t>(n);
}

std::optional<std::string> bytes_from_list(const Json& list) {
  std::string out;
  out.reserve(list.size());
  for (const auto& v : list) {
    auto b = byte_value(v);
    if (!b) return std::nullopt;
    out.push_back(static_cast<char>(*b));
  }
  return out;
}

// {"0": 123, "1": 34, ...}: the keys must be exactly 0..n-1, in any order.
std::optional<std::string> bytes_from_numbered_object(const Json& object) {
  std::string out(object.size(), '\0');
  std::vector<bool> seen(object.size(), false);
  for (const auto& [key, value] : object.items()) {
    std::size_t index = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
    // With n entries, each index must be below n and new, so passing all of them fills every
    // position. {"1": 34, "0": 123} gives the bytes 123, 34, while {"0": 1, "2": 5} fails because
    // 2 is not below the size 2.
    if (ec != std::errc{} || end != key.data() + key.size() || index >= out.size() || seen[index]) return std::nullopt;
    auto b = byte_value(value);
    if (!b) return std::nullopt;
    out[index] = static_cast<char>(*b);
    seen[index] = true;
  }
  return out;
}

}  // namespace

Result<Json> bridge_envelope(Client& client, const Json& args, std::span<const std::uint8_t> body) {
  std::string bytes;
  const auto found = args.is_object() ? args.find("envelope") : args.end();
  // The object test comes first, so the iterator is compared only when it came from find. A null
  // envelope counts as missing and falls back to the raw body.
  if (!args.is_object() || found == args.end() || found->is_null()) {
    if (body.empty()) return arg_error("envelope", "envelope", "command envelope missing required key envelope");
    bytes.assign(reinterpret_cast<const char*>(body.data()), body.size());
  } else if (found->is_string()) {
    bytes = found->get<std::string>();
  } else {
    std::optional<std::string> decoded;
    if (found->is_array()) decoded = bytes_from_list(*found);
    if (found->is_object()) decoded = bytes_from_numbered_object(*found);
    if (!decoded) return arg_error("envelope", "envelope", "expected a text or bytes");
    bytes = std::move(*decoded);
  }
  Status sent = client.send_envelope_bytes(bytes);
  if (!sent) return sent.error();
  return Json(nullptr);
}

Result<Json> bridge_breadcrumb(Client& client, const Json& args) {
  const auto found = args.is_object() ? args.find("breadcrumb") : args.end();
  if (!args.is_object() || found == args.end()) {
    return arg_error("breadcrumb", "breadcrumb", "command breadcrumb missing required key breadcrumb");
  }
  if (!found->is_object()) return arg_error("breadcrumb", "breadcrumb", "expected a breadcrumb record");
  Json crumb = Json::object();
  // Only these keys are copied; others are dropped, and a null value is left out as if absent.
  for (const char* key : {"timestamp", "type", "category", "level", "message", "data"}) {
    if (auto it = found->find(key); it != found->end() && !it->is_null()) crumb[key] = *it;
  }
  client.add_breadcrumb(std::move(crumb));
  return Json(nullptr);
}

std::string bridge_page_script(std::string_view source, bool debug) {
  static constexpr std::string_view marker = "__REPORTING_DEBUG__";
  std::string script(source);
  // The search resumes at the replacement itself, which cannot contain the marker, so the loop
  // ends. With debug set, "x=__REPORTING_DEBUG__" becomes "x=true".
  for (auto at = script.find(marker); at != std::string::npos; at = script.find(marker, at)) {
    script.replace(at, marker.size(), debug ? "true" : "false");
  }
  return script;
}

}  // namespace vellumark::reporting
