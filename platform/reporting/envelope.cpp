// Writing and reading envelopes.
#include "platform/reporting/envelope.hpp"

#include <fmt/format.h>

namespace vellumark::reporting {
namespace {

Result<Json> parse_header_line(std::string_view line, std::string_view what) {
  Json value = Json::parse(line.begin(), line.end(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    return make_error(fmt::format("envelope {} is not a JSON object", what));
  }
  return value;
}

}  // namespace

std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string serialize_envelope(const Envelope& envelope) {
  std::string out = dump_json(envelope.headers);
  out += '\n';
  for (const auto& item : envelope.items) {
    Json headers = item.headers;
    headers["length"] = item.payload.size();
    out += dump_json(headers);
    out += '\n';
    out += item.payload;
    out += '\n';
  }
  return out;
}

Result<Envelope> parse_envelope(std::string_view bytes) {
  Envelope envelope;
  auto line_end = bytes.find('\n');
  auto header = parse_header_line(bytes.substr(0, line_end), "header");
  if (!header) return header.error();
  envelope.headers = std::move(header.value());
  std::size_t pos = line_end == std::string_view::npos ? bytes.size() : line_end + 1;
  while (pos < bytes.size()) {
    line_end = bytes.find('\n', pos);
    std::string_view line = bytes.substr(pos, line_end == std::string_view::npos ? std::string_view::npos : line_end - pos);
    pos = line_end == std::string_view::npos ? bytes.size() : line_end + 1;
    if (line.empty()) continue;  // a blank line between items
    auto item_header = parse_header_line(line, "item header");
    if (!item_header) return item_header.error();
    EnvelopeItem item;
    item.headers = std::move(item_header.value());
    const auto length = item.headers.find("length");
    if (length != item.headers.end()) {
      if (!length->is_number_unsigned()) return make_error("envelope item length is not a whole number");
      const auto size = length->get<std::size_t>();
      if (size > bytes.size() - pos) return make_error("envelope item is shorter than its length");
      item.payload = std::string(bytes.substr(pos, size));
      pos += size;
      if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
      item.headers.erase("length");
    } else {
      line_end = bytes.find('\n', pos);
      const auto end = line_end == std::string_view::npos ? bytes.size() : line_end;
      item.payload = std::string(bytes.substr(pos, end - pos));
      pos = line_end == std::string_view::npos ? bytes.size() : line_end + 1;
    }
    envelope.items.push_back(std::move(item));
  }
  return envelope;
}

EnvelopeItem make_json_item(std::string_view type, const Json& payload) {
  EnvelopeItem item;
  item.headers["type"] = type;
  item.payload = dump_json(payload);
  return item;
}

EnvelopeItem make_attachment_item(std::string filename, std::string bytes, std::string_view attachment_type) {
  EnvelopeItem item;
  item.headers["type"] = "attachment";
  item.headers["filename"] = std::move(filename);
  item.headers["attachment_type"] = attachment_type;
  item.payload = std::move(bytes);
  return item;
}

}  // namespace vellumark::reporting
