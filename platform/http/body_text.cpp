// Turning a response body into UTF-8 text: byte-order mark, Content-Type charset, strict decoding.
#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "platform/base/utf8.hpp"
#include "platform/http/http_client.hpp"

namespace vellumark::http {
namespace {

// Picks a character set for a response body and converts the body to UTF-8. read_body_text drives
// the work: a recorded body error ends it at once, then a byte-order mark decides, then the
// charset label from Content-Type, looked up in CHARSET_LABELS; with neither, the body has to be
// UTF-8. decode passes the bytes to the conversion for the chosen set. Malformed UTF-8 or UTF-16
// fails the whole call instead of being patched, while windows-1252 gives every byte a meaning.
enum class Charset { utf8, utf16le, utf16be, windows1252 };

// Folds ASCII letters only and does not depend on the locale, unlike std::tolower; other bytes
// pass through unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads as many characters from b
  // as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower(x) == lower(y);
         });
}

std::string_view trim_http_space(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Labels as browsers know them; ISO-8859-1 and US-ASCII are decoded as windows-1252, which
// is what servers that send those labels mean in practice.
struct CharsetLabel {
  std::string_view label;
  Charset charset;
};
constexpr std::array CHARSET_LABELS{
    CharsetLabel{"utf-8", Charset::utf8},           CharsetLabel{"utf8", Charset::utf8},
    CharsetLabel{"unicode-1-1-utf-8", Charset::utf8}, CharsetLabel{"unicode11utf8", Charset::utf8},
    CharsetLabel{"unicode20utf8", Charset::utf8},   CharsetLabel{"x-unicode20utf8", Charset::utf8},
    CharsetLabel{"utf-16be", Charset::utf16be},     CharsetLabel{"unicodefffe", Charset::utf16be},
    CharsetLabel{"utf-16le", Charset::utf16le},     CharsetLabel{"utf-16", Charset::utf16le},
    CharsetLabel{"ucs-2", Charset::utf16le},        CharsetLabel{"unicode", Charset::utf16le},
    CharsetLabel{"unicodefeff", Charset::utf16le},  CharsetLabel{"csunicode", Charset::utf16le},
    CharsetLabel{"iso-10646-ucs-2", Charset::utf16le},
    CharsetLabel{"windows-1252", Charset::windows1252}, CharsetLabel{"x-cp1252", Charset::windows1252},
    CharsetLabel{"cp1252", Charset::windows1252},   CharsetLabel{"iso-8859-1", Charset::windows1252},
    CharsetLabel{"iso8859-1", Charset::windows1252}, CharsetLabel{"iso88591", Charset::windows1252},
    CharsetLabel{"iso_8859-1", Charset::windows1252}, CharsetLabel{"iso_8859-1:1987", Charset::windows1252},
    CharsetLabel{"iso-ir-100", Charset::windows1252}, CharsetLabel{"latin1", Charset::windows1252},
    CharsetLabel{"l1", Charset::windows1252},       CharsetLabel{"csisolatin1", Charset::windows1252},
    CharsetLabel{"ibm819", Charset::windows1252},   CharsetLabel{"cp819", Charset::windows1252},
    CharsetLabel{"us-ascii", Charset::windows1252}, CharsetLabel{"ascii", Charset::windows1252},
    CharsetLabel{"ansi_x3.4-1968", Charset::windows1252},
};

// The charset parameter of a Content-Type value; nullopt when there is none or the value
// is not of the form type/subtype *(; name=value).
std::optional<std::string> charset_parameter(std::string_view content_type) {
  // Without a ';' pos is npos: the substr below then takes the whole value, and the parameter loop
  // never runs.
  std::size_t pos = content_type.find(';');
  std::string_view essence = trim_http_space(content_type.substr(0, pos));
  std::size_t slash = essence.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == essence.size()) return std::nullopt;
  const std::size_t size = content_type.size();
  // At the top of each turn pos stands on the ';' before the next parameter. The first charset
  // parameter ends the search, so a second one, or anything malformed after it, has no effect.
  while (pos < size) {
    ++pos;  // past the ';'
    std::size_t name_end = pos;
    while (name_end < size && content_type[name_end] != '=' && content_type[name_end] != ';') ++name_end;
    std::string_view name = trim_http_space(content_type.substr(pos, name_end - pos));
    pos = name_end;
    // For "a/b;x;charset=utf-8" the name "x" stops at the second ';', and the next turn steps past
    // it.
    if (pos >= size || content_type[pos] == ';') continue;  // a parameter without a value
    ++pos;
    while (pos < size && (content_type[pos] == ' ' || content_type[pos] == '\t')) ++pos;
    std::string value;
    if (pos < size && content_type[pos] == '"') {
      bool closed = false;
      for (++pos; pos < size; ++pos) {
        // A backslash takes the next character literally, so an escaped quote does not end the
        // value, and a ';' inside the quotes is plain text.
        if (content_type[pos] == '\\' && pos + 1 < size) {
          value += content_type[++pos];
        } else if (content_type[pos] == '"') {
          closed = true;
          break;
        } else {
          value += content_type[pos];
        }
      }
      // An unclosed quote discards the whole header value, even when it belongs to some other
      // parameter.
      if (!closed) return std::nullopt;
      // Anything between the closing quote and the next ';' is skipped.
      pos = content_type.find(';', pos);
    } else {
      std::size_t end = content_type.find(';', pos);
      value = std::string(trim_http_space(content_type.substr(pos, end == std::string_view::npos ? end : end - pos)));
      // When no ';' follows, pos becomes npos, which is not below size, and the loop ends.
      pos = end;
    }
    if (equal_ignoring_case(name, "charset")) return value;
  }
  return std::nullopt;
}

Result<std::string> decode_utf16(std::string_view bytes, bool little_endian) {
  if (bytes.size() % 2 != 0) return make_error("the body is not valid UTF-16: odd number of bytes");
  std::string out;
  // A starting size only: a two-byte unit from 0x0800 up takes three bytes in UTF-8, so the string
  // may still grow.
  out.reserve(bytes.size());
  auto unit_at = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    // The bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian order.
    return static_cast<char16_t>(little_endian ? (a | (b << 8)) : ((a << 8) | b));
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char16_t unit = unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A leading surrogate in the last unit has no partner; testing this first keeps unit_at from
      // reading past the end.
      if (i + 2 >= bytes.size()) return make_error(fmt::format("the body is not valid UTF-16: unpaired surrogate at byte {}", i));
      char16_t trail = unit_at(i + 2);
      if (trail < 0xDC00 || trail > 0xDFFF) {
        return make_error(fmt::format("the body is not valid UTF-16: unpaired surrogate at byte {}", i));
      }
      // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (trail - 0xDC00));
      // Steps over the trailing surrogate, which the loop would otherwise meet alone and reject.
      i += 2;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return make_error(fmt::format("the body is not valid UTF-16: unpaired surrogate at byte {}", i));
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

// 0x80..0x9F of windows-1252; the five unassigned bytes keep their C1 code points.
constexpr std::array<char16_t, 32> WINDOWS_1252_HIGH{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string decode_windows1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else if (b < 0xA0) {
      // Byte 0x80 picks entry 0, U+20AC, and is written as E2 82 AC.
      append_utf8(out, WINDOWS_1252_HIGH[b - 0x80]);
    } else {
      // From 0xA0 up the byte equals its code point: 0xE9 is U+00E9 and becomes C3 A9.
      append_utf8(out, b);
    }
  }
  return out;
}

Result<std::string> decode(std::string_view bytes, Charset charset) {
  switch (charset) {
    case Charset::utf8:
      if (auto bad = first_invalid_utf8(bytes)) {
        return make_error(fmt::format("the body is not valid UTF-8: invalid byte sequence at byte {}", *bad));
      }
      return std::string(bytes);
    case Charset::utf16le: return decode_utf16(bytes, true);
    case Charset::utf16be: return decode_utf16(bytes, false);
    case Charset::windows1252: return decode_windows1252(bytes);
  }
  // Reached only with a value outside the enumeration, as the cases above cover all four sets.
  return make_error("unknown character set");
}

}  // namespace

// The first header with a matching name wins. The answer is a view and not a copy, so the header's
// text must outlive it.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_case(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

Result<std::string> read_body_text(const HttpResponse& response) {
  if (!response.body_error.empty()) {
    return make_error(fmt::format("error decoding response body: {}", response.body_error));
  }
  std::string_view body = response.body;
  // A mark outranks the Content-Type label and is cut off before decoding, so offsets in error
  // messages count from the byte after it.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") return decode(body.substr(3), Charset::utf8);
  if (body.substr(0, 2) == "\xFF\xFE") return decode(body.substr(2), Charset::utf16le);
  if (body.substr(0, 2) == "\xFE\xFF") return decode(body.substr(2), Charset::utf16be);

  Charset charset = Charset::utf8;
  if (auto content_type = find_header(response.headers, "Content-Type")) {
    if (auto label = charset_parameter(*content_type)) {
      // A quoted value keeps its inner spaces, so " utf-8 " in quotes matches only after this
      // trim.
      std::string_view trimmed = trim_http_space(*label);
      auto known = std::find_if(CHARSET_LABELS.begin(), CHARSET_LABELS.end(),
                                [&](const CharsetLabel& entry) { return equal_ignoring_case(entry.label, trimmed); });
      // An unknown label is an error and does not fall back to UTF-8. That includes an empty one:
      // "charset=" yields an empty label, not a missing parameter.
      if (known == CHARSET_LABELS.end()) {
        return make_error(fmt::format("unknown character set \"{}\" in the response's Content-Type", trimmed));
      }
      charset = known->charset;
    }
  }
  return decode(body, charset);
}

}  // namespace vellumark::http
