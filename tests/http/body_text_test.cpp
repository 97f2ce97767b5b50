// Reading a response body as text: byte-order marks, charsets and invalid bytes.
#include <string>

#include <gtest/gtest.h>

#include "platform/http/http_client.hpp"

namespace vellumark::http {
namespace {

// Runs small hand-made responses through read_body_text and checks the UTF-8 text or the error
// that comes back. Two parameter tables feed one test body each, one for bodies that decode and
// one for bodies that must be refused. The precedence they pin down is byte-order mark first, then
// the charset of the content type, then UTF-8. An empty content type here means that the response
// has no such header at all.
HttpResponse response_of(std::string body, std::string content_type = "") {
  HttpResponse response;
  response.status = 200;
  if (!content_type.empty()) response.headers.emplace_back("content-type", std::move(content_type));
  response.body = std::move(body);
  return response;
}

struct DecodeCase {
  const char* name;
  std::string body;
  std::string content_type;
  std::string text;
};

class BodyTextDecodes : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(BodyTextDecodes, ToUtf8) {
  const DecodeCase& c = GetParam();
  auto text = read_body_text(response_of(c.body, c.content_type));
  ASSERT_TRUE(text.ok()) << text.error().message;
  EXPECT_EQ(*text, c.text);
}

// The UTF-16 bodies hold NUL bytes and so need explicit lengths. In the big-endian one D83D DE00
// is a surrogate pair: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, four bytes in UTF-8. Without a
// mark, the utf-16 label reads as little-endian. "garbage" is not a media type, so its latin1 is
// ignored and C3 A9 stays one character.
INSTANTIATE_TEST_SUITE_P(
    Cases, BodyTextDecodes,
    ::testing::Values(
        DecodeCase{"no_header_is_utf8", "caf\xC3\xA9", "", "caf\xC3\xA9"},
        DecodeCase{"utf8_bom_dropped", "\xEF\xBB\xBF{}", "", "{}"},
        DecodeCase{"utf16le_bom", std::string("\xFF\xFE{\0\xE9\0}\0", 8), "", "{\xC3\xA9}"},
        DecodeCase{"utf16be_bom", std::string("\xFE\xFF\0{\xD8\x3D\xDE\x00\0}", 10), "", "{\xF0\x9F\x98\x80}"},
        DecodeCase{"bom_wins_over_charset", "\xEF\xBB\xBF\xC3\xA9", "text/plain; charset=iso-8859-1", "\xC3\xA9"},
        DecodeCase{"iso_8859_1", "caf\xE9", "application/json; charset=ISO-8859-1", "caf\xC3\xA9"},
        DecodeCase{"windows_1252_euro", "\x80 \x9F", "text/plain;charset=windows-1252", "\xE2\x82\xAC \xC5\xB8"},
        DecodeCase{"us_ascii", "abc", "text/plain; charset=us-ascii", "abc"},
        DecodeCase{"quoted_charset", "caf\xE9", "text/plain; format=flowed; charset=\"latin1\"", "caf\xC3\xA9"},
        DecodeCase{"utf16_label_without_bom", std::string("a\0b\0", 4), "text/plain; charset=utf-16", "ab"},
        DecodeCase{"unparsable_header_means_utf8", "caf\xC3\xA9", "garbage; charset=latin1", "caf\xC3\xA9"},
        DecodeCase{"no_charset_parameter", "caf\xC3\xA9", "application/json", "caf\xC3\xA9"},
        DecodeCase{"empty_body", "", "application/json", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailCase {
  const char* name;
  std::string body;
  std::string content_type;
  std::string needle;
};

class BodyTextFails : public ::testing::TestWithParam<FailCase> {};

TEST_P(BodyTextFails, WithADescription) {
  const FailCase& c = GetParam();
  auto text = read_body_text(response_of(c.body, c.content_type));
  ASSERT_FALSE(text.ok());
  EXPECT_NE(text.error().message.find(c.needle), std::string::npos) << text.error().message;
}

// C0 AF spells "/" in two bytes, ED A0 80 encodes the surrogate U+D800, and E2 82 lacks its third
// byte. The odd UTF-16 body has three bytes after its mark, one and a half units; the last body
// holds the high surrogate D83D with no partner.
INSTANTIATE_TEST_SUITE_P(
    Cases, BodyTextFails,
    ::testing::Values(
        FailCase{"unknown_charset", "abc", "text/plain; charset=x-klingon", "x-klingon"},
        FailCase{"invalid_utf8", "ab\xFF", "", "UTF-8"},
        FailCase{"overlong_utf8", "\xC0\xAF", "", "UTF-8"},
        FailCase{"utf8_surrogate", "\xED\xA0\x80", "text/plain; charset=utf-8", "UTF-8"},
        FailCase{"truncated_utf8", "\xE2\x82", "", "UTF-8"},
        FailCase{"odd_utf16", std::string("\xFF\xFE{\0}", 5), "", "UTF-16"},
        FailCase{"unpaired_surrogate", std::string("\xFF\xFE\x3D\xD8", 4), "", "UTF-16"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BodyText, AnIncompleteBodyFailsWithItsReason) {
  // The partial text is itself valid UTF-8, so the failure can come only from body_error, whose
  // text must reach the caller.
  HttpResponse response = response_of("{\"win");
  response.body_error = "transfer closed with 95 bytes remaining to read";
  auto text = read_body_text(response);
  ASSERT_FALSE(text.ok());
  EXPECT_NE(text.error().message.find("95 bytes remaining"), std::string::npos);
}

}  // namespace
}  // namespace vellumark::http
