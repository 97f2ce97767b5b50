// Which addresses a window may load itself, which go to the desktop's browser, and which nowhere.
#include "platform/shell/navigation.hpp"

#include "platform/shell/desktop_open.hpp"

#include <gtest/gtest.h>

namespace vellumark::shell {
namespace {

TEST(Navigation, OnlyOurOwnPagesLoadInTheWindow) {
  struct Case {
    const char* uri;
    NavigationVerdict verdict;
  };
  // The whole host has to match: localhost?x#y stays because the host ends at the question mark,
  // while localhost.example.org merely begins alike. A web server on this machine counts as
  // outside.
  const Case cases[] = {
      {"vellumark://localhost/", NavigationVerdict::stay},
      {"vellumark://localhost/project/art/", NavigationVerdict::stay},
      {"vellumark://localhost?x#y", NavigationVerdict::stay},
      {"about:blank", NavigationVerdict::stay},
      {"vellumark://localhost.example.org/", NavigationVerdict::refuse},
      {"vellumark://other/", NavigationVerdict::refuse},
      {"https://example.org/help", NavigationVerdict::open_outside},
      {"http://127.0.0.1:8080/", NavigationVerdict::open_outside},
      {"HTTPS://example.org/", NavigationVerdict::open_outside},
      {"https://", NavigationVerdict::refuse},
      {"file:///etc/passwd", NavigationVerdict::refuse},
      {"data:text/html,<script>1</script>", NavigationVerdict::refuse},
      {"javascript:alert(1)", NavigationVerdict::refuse},
      {"ftp://example.org/", NavigationVerdict::refuse},
      {"", NavigationVerdict::refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judge_navigation(c.uri), c.verdict) << c.uri;
  }
}

// The one rule every opener and the navigation policy share: schemes in any letter case, and
// something after the scheme.
TEST(OutsideAddress, SchemesCompareWithoutRegardToCase) {
  struct Case {
    const char* text;
    AddressScheme scheme;
  };
  const Case cases[] = {
      {"https://example.org", AddressScheme::web}, {"HTTP://example.org", AddressScheme::web},
      {"MailTo:team@example.org", AddressScheme::mail}, {"tel:12345", AddressScheme::telephone},
      {"TEL:12345", AddressScheme::telephone}, {"https://", AddressScheme::none},
      {"mailto:", AddressScheme::none}, {"httpx://example.org", AddressScheme::none},
      {"file:///etc/passwd", AddressScheme::none}, {"/home/u/https://x", AddressScheme::none},
      {"", AddressScheme::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outside_address_scheme(c.text), c.scheme) << c.text;
  }
}

}  // namespace
}  // namespace vellumark::shell
