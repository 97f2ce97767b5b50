// The HTTP transport as one blocking libcurl transfer per envelope, for builds without the
// shared HTTP client.
#include <curl/curl.h>

#include <memory>
#include <string>

#include <fmt/format.h>

#include "platform/reporting/http_transport.hpp"

namespace vellumark::reporting {
namespace {

struct CurlEasy {
  CURL* handle = curl_easy_init();
  CurlEasy() = default;
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;
  ~CurlEasy() {
    if (handle) curl_easy_cleanup(handle);
  }
};

struct CurlHeaders {
  curl_slist* list = nullptr;
  CurlHeaders() = default;
  CurlHeaders(const CurlHeaders&) = delete;
  CurlHeaders& operator=(const CurlHeaders&) = delete;
  ~CurlHeaders() { curl_slist_free_all(list); }
  bool add(const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (!grown) return false;
    list = grown;
    return true;
  }
};

size_t discard_body(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

Transport make_http_transport() {
  return [](const TransportRequest& request) -> Status {
    CurlEasy easy;
    if (!easy.handle) return make_error("cannot start an HTTP transfer");
    CurlHeaders headers;
    for (const auto& [name, value] : request.headers) {
      if (!headers.add(name + ": " + value)) return make_error("out of memory for HTTP headers");
    }
    // "Expect: 100-continue" would cost a round trip per report on large minidumps.
    if (!headers.add("Expect:")) return make_error("out of memory for HTTP headers");
    CURL* h = easy.handle;
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 5'000L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 30'000L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard_body);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) return make_error(fmt::format("HTTP transfer failed: {}", curl_easy_strerror(code)));
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return make_error(fmt::format("the endpoint answered {}", status));
    return ok_status();
  };
}

}  // namespace vellumark::reporting
