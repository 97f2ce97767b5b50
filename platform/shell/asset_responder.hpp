// How the custom protocol answers a request for an embedded asset: a pure function of the
// request address, so that it can be checked without a display.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/assets/asset_table.hpp"
#include "platform/base/result.hpp"

namespace vellumark::shell {

struct SchemeResponse {
  int status = 200;
  std::string reason;                                        // "OK", "Not Found", ...
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type always among them
  std::vector<std::uint8_t> body;
};

// The content type of a path by its extension; "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

// Decodes percent escapes; a malformed escape or one that gives a NUL byte is an error.
Result<std::string> percent_decode(std::string_view text);

// The path part of an address ("vellumark://localhost/a%20b/?q#f" -> "/a b/"): query and
// fragment stripped, percent escapes decoded. An escape that is malformed or decodes to a NUL
// byte is an error.
Result<std::string> request_path(std::string_view uri);

// The answer to a GET of `uri` on the custom protocol: exact lookup; a path ending in "/" (or a
// name with no such file but a folder with "index.html") gets that folder's "index.html"; an
// unknown path gets the export's "/404.html" with status 404; a bad address status 400.
SchemeResponse respond_with_asset(const assets::AssetTable& table, std::string_view uri);

SchemeResponse text_response(int status, std::string_view text);

}  // namespace vellumark::shell
