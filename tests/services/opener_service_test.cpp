// Link opening: only web, mail and telephone addresses reach the system's handler, unchanged.
#include "platform/shell/services/opener_service.hpp"

#include <gtest/gtest.h>

namespace vellumark::shell {
namespace {

// Passes the `open` command a launcher callback that records or fails instead of starting a
// program, so that both the answer and the exact address handed on can be checked.
TEST(OpenerService, OpensOnlyLinksOfTheAllowedKinds) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/help", true}, {"http://x.y", true},       {"mailto:team@example.org", true},
      {"tel:12345", true},                {"https://", false},        {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},     {"/home/u/a.zip", false},   {"ftp://example.org/x", false},
      {"https://-x", false},              {"mailto:", false},         {"", false},
      {"https://a", false},               {"https://a\nb", false},    {"HTTPS://example.org", false},
      {"https://a_", true},
  };
  for (const auto& [address, allowed] : cases) {
    std::vector<std::string> launched;
    auto answer = call_opener_service("open", {{"path", address}}, [&](const std::string& uri) {
      launched.push_back(uri);
      return ok_status();
    });
    EXPECT_EQ(answer.kind == CommandAnswer::Kind::value, allowed) << address;
    EXPECT_EQ(launched.size(), allowed ? 1u : 0u) << address;
    // A failed EXPECT does not end the test, so the empty check keeps `launched[0]` within bounds.
    if (allowed && !launched.empty()) {
      EXPECT_EQ(launched[0], address);
    }
  }
}

TEST(OpenerService, AHandlerFailureIsTheAnswer) {
  auto answer = call_opener_service("open", {{"path", "https://example.org"}},
                                    [](const std::string&) { return Status(make_error("no handler")); });
  // The launcher's message is kept, behind a prefix naming the address.
  EXPECT_EQ(answer.error, "failed to open https://example.org: no handler");
}

}  // namespace
}  // namespace vellumark::shell
