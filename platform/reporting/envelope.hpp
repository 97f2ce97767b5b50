// Envelopes: the one wire format in which events, sessions and attachments travel.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"

namespace vellumark::reporting {

struct EnvelopeItem {
  Json headers = Json::object();  // "type" and its companions; "length" is written by serialize
  std::string payload;            // bytes, also for binary attachments
};

struct Envelope {
  Json headers = Json::object();
  std::vector<EnvelopeItem> items;
};

// Compact JSON; text that is not valid UTF-8 is written with replacement characters rather
// than failing, since reports carry whatever a crash or a page left behind.
std::string dump_json(const Json& value);

// The header line, then per item its header line (with the payload's exact "length" in bytes),
// the payload and a line feed.
std::string serialize_envelope(const Envelope& envelope);

// Reads envelopes written by any client: items with a "length" take exactly that many bytes,
// items without one run to the next line feed.
Result<Envelope> parse_envelope(std::string_view bytes);

EnvelopeItem make_json_item(std::string_view type, const Json& payload);
EnvelopeItem make_attachment_item(std::string filename, std::string bytes, std::string_view attachment_type);

}  // namespace vellumark::reporting
