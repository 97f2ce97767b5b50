// The strict JSON reader: tokens, escapes, numbers and the placed failure texts.
#include "src/channel_args/json_cursor.hpp"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/base/utf8.hpp"
#include "src/channel_args/command_args.hpp"

namespace vellumark {
namespace {

// Walks JSON text character by character without building a tree: values are checked and skipped,
// strings come back decoded, and a scalar can be turned into the words a type mismatch shows.
// Input is consumed only through take(), which keeps position, line and column in step, and fail()
// stamps that place on the message. An offending character is therefore often taken just before
// failing, so that the place is its own. After a failure the position and depth stay where they
// were.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<char> JsonCursor::peek() {
  while (pos_ < text_.size() && is_space(text_[pos_])) take();
  if (pos_ >= text_.size()) return std::nullopt;
  return text_[pos_];
}

// Does no bounds check. Columns count bytes, so a two-byte UTF-8 letter advances the column by
// two.
char JsonCursor::take() {
  const char c = text_[pos_++];
  if (c == '\n') {
    ++line_;
    column_ = 0;
  } else {
    ++column_;
  }
  return c;
}

Error JsonCursor::fail(std::string_view message) const {
  return make_error(fmt::format("{} at line {} column {}", message, line_, column_));
}

Error JsonCursor::fail_eof(std::string_view what) const { return fail(fmt::format("EOF while parsing {}", what)); }

Status JsonCursor::enter() {
  // Counted before the comparison: 128 open brackets pass and the 129th fails. This bounds the
  // recursion between skip_value and the object and array readers.
  if (++depth_ > MAX_DEPTH) return fail("recursion limit exceeded");
  return ok_status();
}

Result<std::string> JsonCursor::read_string() {
  take();  // the opening quote
  std::string out;
  while (true) {
    if (pos_ >= text_.size()) return fail_eof("a string");
    const char c = take();
    if (c == '"') return out;
    // Where char is signed, bytes from 0x80 up are negative; without the cast, UTF-8 text would be
    // refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20) {
      return fail("control character (\\u0000-\\u001F) found while parsing a string");
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos_ >= text_.size()) return fail_eof("a string");
    const char escape = take();
    switch (escape) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        // Needs exactly four hex digits, each shifting the value by four bits: 00e9 gives 0, 0,
        // 0xE, then 0xE9.
        auto read_hex4 = [this]() -> Result<char32_t> {
          char32_t value = 0;
          for (int i = 0; i < 4; ++i) {
            if (pos_ >= text_.size()) return fail_eof("a string");
            const int digit = hex_value(take());
            if (digit < 0) return fail("invalid escape");
            value = (value << 4) | static_cast<char32_t>(digit);
          }
          return value;
        };
        auto unit = read_hex4();
        if (!unit) return unit.error();
        char32_t cp = *unit;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone trailing surrogate in hex escape");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          // Both characters are checked before either is taken, so this failure is placed at the
          // last digit of the first escape.
          if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
            return fail("lone leading surrogate in hex escape");
          }
          take();
          take();
          auto trail = read_hex4();
          if (!trail) return trail.error();
          if (*trail < 0xDC00 || *trail > 0xDFFF) return fail("lone leading surrogate in hex escape");
          // Each half carries ten bits. For D83D DE00: 0x3D shifted by ten is 0xF400, plus 0x200
          // is 0xF600, plus 0x10000 is 0x1F600.
          cp = 0x10000 + ((cp - 0xD800) << 10) + (*trail - 0xDC00);
        }
        append_utf8(out, cp);
        break;
      }
      default: return fail("invalid escape");
    }
  }
}

// Stops at the word's last letter without looking further: of "truex" the x is left for the
// caller's next check.
Status JsonCursor::read_literal(std::string_view word) {
  for (char expected : word) {
    if (pos_ >= text_.size()) return fail_eof("a value");
    if (take() != expected) return fail("expected ident");
  }
  return ok_status();
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, described the way type mismatches show it.
Result<std::string> JsonCursor::read_number_description() {
  const std::size_t start = pos_;
  bool integral = true;
  auto digits = [this]() -> Status {
    if (pos_ >= text_.size()) return fail_eof("a value");
    if (!is_digit(text_[pos_])) {
      take();
      return fail("invalid number");
    }
    while (pos_ < text_.size() && is_digit(text_[pos_])) take();
    return ok_status();
  };
  // Read without a bounds check: describe_scalar comes here only after peek() showed a minus or a
  // digit.
  if (text_[pos_] == '-') take();
  if (pos_ < text_.size() && text_[pos_] == '0') {
    take();
    // A leading zero must stand alone, so "01" fails at its second digit.
    if (pos_ < text_.size() && is_digit(text_[pos_])) {
      take();
      return fail("invalid number");
    }
  } else if (Status s = digits(); !s) {
    return s.error();
  }
  if (pos_ < text_.size() && text_[pos_] == '.') {
    take();
    integral = false;
    if (Status s = digits(); !s) return s.error();
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    take();
    integral = false;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) take();
    if (Status s = digits(); !s) return s.error();
  }
  const std::string literal(text_.substr(start, pos_ - start));
  // Whole numbers stay exact while they fit: negative ones in a signed 64-bit value, others in an
  // unsigned one, up to 18446744073709551615. Beyond that errno is set and the literal falls
  // through to the double below.
  if (integral) {
    // A successful conversion leaves errno untouched, so an old error would otherwise look like an
    // overflow.
    errno = 0;
    char* end = nullptr;
    if (literal[0] == '-') {
      long long value = std::strtoll(literal.c_str(), &end, 10);
      if (errno == 0) return describe_json_value(Json(static_cast<std::int64_t>(value)));
    } else {
      unsigned long long value = std::strtoull(literal.c_str(), &end, 10);
      if (errno == 0) return describe_json_value(Json(static_cast<std::uint64_t>(value)));
    }
  }
  const double value = std::strtod(literal.c_str(), nullptr);
  // A literal such as 1e400 is well formed but converts to infinity.
  if (std::isinf(value)) return fail("number out of range");
  return describe_json_value(Json(value));
}

Result<std::string> JsonCursor::describe_scalar() {
  auto next = peek();
  if (!next) return fail_eof("a value");
  switch (*next) {
    case '"': {
      auto text = read_string();
      if (!text) return text.error();
      return describe_json_value(Json(std::move(*text)));
    }
    case 't':
      if (Status s = read_literal("true"); !s) return s.error();
      return describe_json_value(Json(true));
    case 'f':
      if (Status s = read_literal("false"); !s) return s.error();
      return describe_json_value(Json(false));
    case 'n':
      if (Status s = read_literal("null"); !s) return s.error();
      return describe_json_value(Json(nullptr));
    default:
      if (*next == '-' || is_digit(*next)) return read_number_description();
      take();
      return fail("expected value");
  }
}

Error JsonCursor::fail_invalid_type(std::string_view expected) {
  auto next = peek();
  if (!next) return fail_eof("a value");
  std::string unexpected;
  // Only the bracket is read, yet it passes through enter() so that the nesting limit is reported
  // ahead of the mismatch; leave() then restores the depth.
  if (*next == '[' || *next == '{') {
    take();
    if (Status s = enter(); !s) return s.error();
    leave();
    unexpected = *next == '[' ? "sequence" : "map";
  } else {
    // A scalar is read in full, so a malformed one yields its own syntax error instead of the type
    // mismatch.
    auto described = describe_scalar();
    if (!described) return described.error();
    unexpected = std::move(*described);
  }
  return fail(fmt::format("invalid type: {}, expected {}", unexpected, expected));
}

Status JsonCursor::skip_object() {
  take();
  if (Status s = enter(); !s) return s;
  auto next = peek();
  if (!next) return fail_eof("an object");
  if (*next == '}') {
    take();
    leave();
    return ok_status();
  }
  while (true) {
    next = peek();
    if (!next) return fail_eof("an object");
    if (*next != '"') {
      take();
      return fail("key must be a string");
    }
    // The key is decoded only to check it; duplicate keys pass.
    if (auto key = read_string(); !key) return key.error();
    next = peek();
    if (!next) return fail_eof("an object");
    take();
    if (*next != ':') return fail("expected `:`");
    if (Status s = skip_value(); !s) return s;
    next = peek();
    if (!next) return fail_eof("an object");
    take();
    if (*next == '}') break;
    if (*next != ',') return fail("expected `,` or `}`");
    next = peek();
    // An empty optional never equals a character, so the end of input after a comma goes on to the
    // loop's first check.
    if (next == '}') {
      take();
      return fail("trailing comma");
    }
  }
  leave();
  return ok_status();
}

Status JsonCursor::skip_array() {
  take();
  if (Status s = enter(); !s) return s;
  auto next = peek();
  if (!next) return fail_eof("a list");
  if (*next == ']') {
    take();
    leave();
    return ok_status();
  }
  while (true) {
    if (Status s = skip_value(); !s) return s;
    next = peek();
    if (!next) return fail_eof("a list");
    take();
    if (*next == ']') break;
    if (*next != ',') return fail("expected `,` or `]`");
    // At the end of input the next skip_value() fails, so the text names "a value" here, not "a
    // list".
    next = peek();
    if (next == ']') {
      take();
      return fail("trailing comma");
    }
  }
  leave();
  return ok_status();
}

Status JsonCursor::skip_value() {
  auto next = peek();
  if (!next) return fail_eof("a value");
  if (*next == '{') return skip_object();
  if (*next == '[') return skip_array();
  // The description is built for its checks alone and then dropped.
  auto described = describe_scalar();
  if (!described) return described.error();
  return ok_status();
}

Status JsonCursor::finish() {
  if (peek()) {
    take();
    return fail("trailing characters");
  }
  return ok_status();
}

}  // namespace vellumark
