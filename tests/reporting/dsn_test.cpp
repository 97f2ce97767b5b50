// Endpoint addresses: accepted forms, derived URLs and header, and refusals.
#include <gtest/gtest.h>

#include "platform/reporting/dsn.hpp"

namespace vellumark::reporting {
namespace {

struct GoodCase {
  const char* name;
  const char* dsn;
  const char* scheme;
  const char* key;
  const char* host;
  unsigned port;
  const char* path;
  const char* project;
  const char* envelope_url;
};

TEST(Dsn, AcceptedAddressesGiveTheirPartsAndUrls) {
  const GoodCase cases[] = {
      {"https default port", "https://0123456789abcdef0123456789abcdef@reports.example.org/1", "https",
       "0123456789abcdef0123456789abcdef", "reports.example.org", 443, "", "1",
       "https://reports.example.org/api/1/envelope/"},
      {"http with port", "http://abc@127.0.0.1:45678/42", "http", "abc", "127.0.0.1", 45678, "", "42",
       "http://127.0.0.1:45678/api/42/envelope/"},
      {"path prefix", "https://k@example.org/relay/sub/7", "https", "k", "example.org", 443, "/relay/sub", "7",
       "https://example.org/relay/sub/api/7/envelope/"},
      {"explicit default port is not repeated", "https://k@example.org:443/3", "https", "k", "example.org", 443, "",
       "3", "https://example.org/api/3/envelope/"},
      {"trailing slash", "https://k@example.org/9/", "https", "k", "example.org", 443, "", "9",
       "https://example.org/api/9/envelope/"},
      {"ipv6 host", "http://k@[::1]:9000/5", "http", "k", "::1", 9000, "", "5", "http://[::1]:9000/api/5/envelope/"},
      {"an at sign after the host stays in the path", "https://k@reports.example.org/x@other.example/4", "https", "k",
       "reports.example.org", 443, "/x@other.example", "4", "https://reports.example.org/x@other.example/api/4/envelope/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dsn = parse_dsn(c.dsn);
    ASSERT_TRUE(dsn) << dsn.error().message;
    EXPECT_EQ(dsn->scheme, c.scheme);
    EXPECT_EQ(dsn->public_key, c.key);
    EXPECT_EQ(dsn->host, c.host);
    EXPECT_EQ(dsn->port, c.port);
    EXPECT_EQ(dsn->path, c.path);
    EXPECT_EQ(dsn->project_id, c.project);
    EXPECT_EQ(dsn->envelope_url(), c.envelope_url);
  }
}

TEST(Dsn, StoreUrlAndAuthHeader) {
  auto dsn = parse_dsn("https://pub:secret@example.org:8443/12");
  ASSERT_TRUE(dsn);
  EXPECT_EQ(dsn->store_url(), "https://example.org:8443/api/12/store/");
  EXPECT_EQ(dsn->auth_header("client/1.0"),
            "Sentry sentry_version=7, sentry_client=client/1.0, sentry_key=pub, sentry_secret=secret");
  auto plain = parse_dsn("https://pub@example.org/12");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->auth_header("client/1.0"), "Sentry sentry_version=7, sentry_client=client/1.0, sentry_key=pub");
}

TEST(Dsn, MalformedAddressesAreRefusedWithTheirReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"example.org/1", "no scheme"},
      {"ftp://k@example.org/1", "scheme must be http or https"},
      {"https://example.org/1", "no public key"},
      {"https://@example.org/1", "no public key"},
      {"https://k@/1", "no host"},
      {"https://k@example.org", "no project id"},
      {"https://k@example.org/abc", "project id must be a number"},
      {"https://k@example.org:0/1", "bad port"},
      {"https://k@example.org:99999/1", "bad port"},
      {"https://k@example.org:/1", "bad port"},
      {"https://k@example.org:12ab/1", "bad port"},
      {"https://k@a:b:9000/1", "an IPv6 host must be written in brackets"},
      {"https://k@::1/1", "an IPv6 host must be written in brackets"},
      {"http://3@[[]:/3", "not an IPv6 address in brackets"},
      {"https://k@[example.com]/1", "not an IPv6 address in brackets"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    auto dsn = parse_dsn(text);
    ASSERT_FALSE(dsn);
    EXPECT_EQ(dsn.error().message, std::string("invalid error-report address \"") + text + "\": " + reason);
  }
}

}  // namespace
}  // namespace vellumark::reporting
