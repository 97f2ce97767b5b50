// What the custom protocol answers for an address, checked without a display.
#include <gtest/gtest.h>

#include <string>

#include "platform/shell/asset_responder.hpp"

namespace vellumark::assets {
const AssetTable& fixture_assets();
}

namespace {

using vellumark::shell::respond_with_asset;
using vellumark::shell::SchemeResponse;

std::string header(const SchemeResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "<none>";
}

std::string body_text(const SchemeResponse& response) { return {response.body.begin(), response.body.end()}; }

// The expected bytes come from the same table the responder is given, so the tests hold when a
// fixture page's content changes.
std::string file_text(std::string_view path) {
  auto bytes = vellumark::assets::load_asset(vellumark::assets::fixture_assets(), path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
}

TEST(AssetResponder, AnswersByPath) {
  struct Case {
    const char* uri;
    int status;
    const char* served;  // the asset whose bytes make the body
    const char* type;
  };
  // A folder address gets its index.html with or without the final slash. The query and fragment
  // are cut off before escapes are decoded, so %3F stays in the name. "%20" is a space, while "+"
  // remains a plus. Case matters: "/project/Art/" is not found although "/project/art/" is.
  const Case cases[] = {
      {"vellumark://localhost/", 200, "/index.html", "text/html; charset=utf-8"},
      {"vellumark://localhost", 200, "/index.html", "text/html; charset=utf-8"},
      {"vellumark://localhost/index.html", 200, "/index.html", "text/html; charset=utf-8"},
      {"vellumark://localhost/project/art/", 200, "/project/art/index.html", "text/html; charset=utf-8"},
      {"vellumark://localhost/project/art", 200, "/project/art/index.html", "text/html; charset=utf-8"},
      {"vellumark://localhost/project/art/?tab=1#top", 200, "/project/art/index.html", "text/html; charset=utf-8"},
      {"vellumark://localhost/project/art/index.txt?_rsc=abc", 200, "/project/art/index.txt",
       "text/plain; charset=utf-8"},
      {"vellumark://localhost/_next/static/chunks/app.js", 200, "/_next/static/chunks/app.js",
       "text/javascript; charset=utf-8"},
      {"vellumark://localhost/_next/static/css/app.css", 200, "/_next/static/css/app.css", "text/css; charset=utf-8"},
      {"vellumark://localhost/images/pack%20icon.png", 200, "/images/pack icon.png", "image/png"},
      {"vellumark://localhost/%69ndex.html", 200, "/index.html", "text/html; charset=utf-8"},
      {"vellumark://localhost/project/Art/", 404, "/404.html", "text/html; charset=utf-8"},
      {"vellumark://localhost/no/such/route/", 404, "/404.html", "text/html; charset=utf-8"},
      {"vellumark://localhost/missing.js", 404, "/404.html", "text/html; charset=utf-8"},
      {"vellumark://localhost/images/pack+icon.png", 404, "/404.html", "text/html; charset=utf-8"},
      // an encoded "?" is part of the name, not a query
      {"vellumark://localhost/index.html%3Fx", 404, "/404.html", "text/html; charset=utf-8"},
  };
  for (const Case& c : cases) {
    SchemeResponse response = respond_with_asset(vellumark::assets::fixture_assets(), c.uri);
    EXPECT_EQ(response.status, c.status) << c.uri;
    EXPECT_EQ(header(response, "Content-Type"), c.type) << c.uri;
    // The body is compared for the 404 rows too: an unknown address gets the fixture's own error
    // page, whatever its extension, and not an empty answer.
    EXPECT_EQ(body_text(response), file_text(c.served)) << c.uri;
  }
}

TEST(AssetResponder, BadEscapesAreAnsweredWithAnErrorStatus) {
  // In turn: no digit after the percent sign, only one digit, two characters that are not
  // hexadecimal, and a well-formed escape that decodes to a null character.
  for (const char* uri : {"vellumark://localhost/%", "vellumark://localhost/%4", "vellumark://localhost/%zz.html",
                          "vellumark://localhost/index%00.html"}) {
    SchemeResponse response = respond_with_asset(vellumark::assets::fixture_assets(), uri);
    // A malformed address is told apart from an unknown one: it gets 400 and plain text, not the
    // 404 page.
    EXPECT_EQ(response.status, 400) << uri;
    EXPECT_EQ(response.reason, "Bad Request") << uri;
    EXPECT_EQ(header(response, "Content-Type"), "text/plain; charset=utf-8") << uri;
  }
}

TEST(AssetResponder, ContentTypeByExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  // The part after the last dot of the last path segment decides, in either case: "b.HTML" is HTML
  // and "polyfill.js.map" goes by "map". The dot in "/dir.d/file" belongs to the folder, so that
  // file has no extension, and like an unknown one it falls back to application/octet-stream.
  const Case cases[] = {
      {"/a/b.HTML", "text/html; charset=utf-8"},
      {"/fonts/x.woff2", "font/woff2"},
      {"/fonts/x.ttf", "font/ttf"},
      {"/x.svg", "image/svg+xml"},
      {"/favicon.ico", "image/x-icon"},
      {"/polyfill.js.map", "application/json"},
      {"/gif/a.jpg", "image/jpeg"},
      {"/no-extension", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
      {"/x.unknown", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    // Only the path's text is passed in, with no asset table, so these files need not exist.
    EXPECT_EQ(vellumark::shell::content_type_for(c.path), c.type) << c.path;
  }
}

}  // namespace
