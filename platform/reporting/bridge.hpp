// The native side of the pages' error-report bridge: the commands "envelope" and "breadcrumb".
#pragma once

#include <cstdint>
#include <span>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"
#include "platform/reporting/client.hpp"

namespace vellumark::reporting {

// `envelope` is the page's envelope as text, as a list of byte values, or as the object of
// numbered keys that a typed array becomes on the command channel; when the key is missing, the
// call's raw body is taken. Answers null once the envelope is queued.
Result<Json> bridge_envelope(Client& client, const Json& args, std::span<const std::uint8_t> body = {});

// `breadcrumb` is a record (timestamp, type, category, level, message, data) added to the
// client's scope, so later native events carry it. Answers null.
Result<Json> bridge_breadcrumb(Client& client, const Json& args);

// The page script of the bridge, with its debug flag written in.
std::string bridge_page_script(std::string_view source, bool debug);

}  // namespace vellumark::reporting
