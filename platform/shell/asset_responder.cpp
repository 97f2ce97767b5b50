// Serving embedded assets on the custom protocol.
#include "platform/shell/asset_responder.hpp"

#include <array>

namespace vellumark::shell {

namespace {

// Extensions include the dot and must be written in lower case, since content_type_for folds only
// the requested path's letters.
struct TypeByExtension {
  std::string_view extension;
  std::string_view type;
};

// The export's kinds of file; text types carry their charset so that pages never guess.
constexpr std::array<TypeByExtension, 22> CONTENT_TYPES{{
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".txt", "text/plain; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".wasm", "application/wasm"},
    {".xml", "application/xml"},
    {".webmanifest", "application/manifest+json"},
}};

// A status without a case here reads "Internal Server Error", which is how 500 gets its text; a
// new status needs its own case.
std::string_view reason_for(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Internal Server Error";
  }
}

// Gives 0 to 15, or -1 for a character that is no hex digit; 'f' gives 'f' - 'a' + 10 = 15.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Callers have already found the path in the table, so a failure to load is answered with 500, not
// 404. The status is passed in because the "/404.html" page is sent with 404.
SchemeResponse asset_response(int status, const assets::AssetTable& table, std::string_view path) {
  auto bytes = assets::load_asset(table, path);
  if (!bytes) {
    return text_response(500, "cannot read asset");
  }
  SchemeResponse response;
  response.status = status;
  response.reason = reason_for(status);
  response.headers.emplace_back("Content-Type", content_type_for(path));
  response.body = std::move(*bytes);
  return response;
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  std::size_t slash = path.rfind('/');
  // Only the last segment counts, so the dot in "/v1.2/readme" is not taken for an extension. Of
  // several dots the last one decides: "app.min.js" gives ".js".
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string_view extension = name.substr(dot);
    for (const TypeByExtension& entry : CONTENT_TYPES) {
      // The sizes must be compared first: std::equal is given no end for the table's entry and
      // would read past a shorter one.
      if (extension.size() == entry.extension.size() &&
          std::equal(extension.begin(), extension.end(), entry.extension.begin(),
                     [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; })) {
        return entry.type;
      }
    }
  }
  return "application/octet-stream";
}

Result<std::string> request_path(std::string_view uri) {
  std::size_t scheme_end = uri.find("://");
  std::string_view rest = scheme_end == std::string_view::npos ? uri : uri.substr(scheme_end + 3);
  if (scheme_end != std::string_view::npos) {
    std::size_t path_start = rest.find_first_of("/?#");
    rest = path_start == std::string_view::npos ? std::string_view() : rest.substr(path_start);
  }
  // Cut before decoding, so that an escaped mark stays part of the path: "/a%3Fb?q" becomes
  // "/a?b".
  rest = rest.substr(0, rest.find_first_of("?#"));
  Result<std::string> decoded = percent_decode(rest);
  if (!decoded) {
    return make_error(decoded.error().message + " in " + std::string(uri));
  }
  // The result is never empty and starts with "/"; respond_with_asset relies on that when it looks
  // at the last character.
  if (decoded->empty() || decoded->front() != '/') {
    decoded->insert(decoded->begin(), '/');
  }
  return decoded;
}

Result<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text, otherwise -1 leads to the error: in "%4" the index 0 +
    // 2 is not below the size 2.
    int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
    if (high < 0 || low < 0) {
      return make_error("malformed percent escape");
    }
    // "%2F" gives 2 * 16 + 15 = 47, a slash. Decoding goes byte by byte, so a UTF-8 character
    // arrives as several escapes in a row.
    char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '\0') {
      return make_error("NUL byte");
    }
    out += decoded;
    // Skips the two digits; the loop's own step passes the percent sign.
    i += 2;
  }
  return out;
}

// Tries the exact key, then the key as a folder, then the export's error page. For "/docs" that
// means "/docs", "/docs/index.html" and "/404.html", and the plain text answer is left for an
// export without an error page.
SchemeResponse respond_with_asset(const assets::AssetTable& table, std::string_view uri) {
  Result<std::string> path = request_path(uri);
  if (!path) {
    return text_response(400, path.error().message);
  }
  std::string& key = *path;
  if (key.back() == '/') {
    key += "index.html";
  }
  if (table.find(key) != nullptr) {
    return asset_response(200, table, key);
  }
  // A route named without its trailing slash still reaches its page.
  std::string folder_page = key + "/index.html";
  if (table.find(folder_page) != nullptr) {
    return asset_response(200, table, folder_page);
  }
  if (table.find("/404.html") != nullptr) {
    return asset_response(404, table, "/404.html");
  }
  return text_response(404, "Not Found");
}

SchemeResponse text_response(int status, std::string_view text) {
  SchemeResponse response;
  response.status = status;
  response.reason = reason_for(status);
  response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  response.body.assign(text.begin(), text.end());
  return response;
}

}  // namespace vellumark::shell
