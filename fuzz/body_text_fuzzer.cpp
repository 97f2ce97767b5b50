// Feeds arbitrary bodies to the response-text decoder: the first line is the Content-Type
// header's value (no header at all when the input has no line feed), the rest the body.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "platform/http/http_client.hpp"

namespace {

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = vellumark::fuzzing::as_text(data, size);
  const std::size_t line_end = input.find('\n');
  vellumark::http::HttpResponse response;
  response.status = 200;
  if (line_end == std::string_view::npos) {
    response.body = std::string(input);
  } else {
    response.headers.emplace_back("Content-Type", std::string(input.substr(0, line_end)));
    response.body = std::string(input.substr(line_end + 1));
  }
  auto text = vellumark::http::read_body_text(response);
  // Whatever the character set, what comes out is UTF-8.
  if (text && !valid_utf8(*text)) __builtin_trap();
  return 0;
}
