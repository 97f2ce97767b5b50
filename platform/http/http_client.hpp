// HTTP client over libcurl's multi interface: one agent thread runs every transfer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/result.hpp"

namespace vellumark::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse;

struct HttpRequest {
  std::string method = "GET";
  std::string url;  // http:// or https:// only; other schemes fail the transfer
  Headers headers;
  std::string body;
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{30'000};
  // A transfer that fails after the response head has arrived (body cut short, time limit in
  // the body) normally fails as a whole. With this set it is delivered as a response whose
  // `body_error` says what went wrong, for callers that tell the two failures apart.
  bool keep_response_on_body_failure = false;
  // With a sink, the body goes to it chunk by chunk as it arrives (the response's `body` stays
  // empty), so a large download never sits in memory. The sink sees the response head with
  // each chunk; an error it answers ends the transfer with that error. Runs on the agent thread.
  std::function<Result<Unit>(const HttpResponse& head, std::string_view chunk)> body_sink;
  // A body (after decoding) longer than this fails the transfer; 0 means no limit.
  std::uint64_t max_body_bytes = 0;
  // A transfer slower than `low_speed_bytes` a second for `low_speed_time` fails; 0 turns it off.
  long low_speed_bytes = 0;
  std::chrono::seconds low_speed_time{0};
  // Redirects followed, to http:// and https:// addresses only, and from an https:// address to
  // https:// only; 0 answers a redirect as it is.
  int max_redirects = 0;
};

struct HttpResponse {
  long status = 0;
  Headers headers;   // names as the server sent them; look them up case-insensitively
  std::string body;  // after content decoding (gzip, deflate, br, zstd)
  std::string body_error;  // set only with `keep_response_on_body_failure`: why the body is incomplete
};

// The text of a transfer failed by `max_body_bytes`.
inline constexpr std::string_view BODY_TOO_LARGE_TEXT = "the response body is larger than allowed";

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Queues the transfer; `done` runs once, on the agent thread, with the response or the
  // transfer's failure (connect refused, time limit, TLS, ...). Transfers still pending when
  // the client goes away are answered with an error.
  virtual void send(HttpRequest request, std::function<void(Result<HttpResponse>)> done) = 0;

  // Sends and waits for the answer. On the agent thread (inside a `done`) it fails at once
  // instead of waiting for itself.
  Result<HttpResponse> fetch(HttpRequest request);
};

// Starts a client with its agent thread; the thread ends when the last reference goes.
Result<std::shared_ptr<HttpClient>> create_http_client();

// The first header of that name, compared case-insensitively.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

// The whole body as UTF-8 text: a byte-order mark (UTF-8, UTF-16 LE or BE) chooses the
// character set and is dropped; otherwise the charset parameter of Content-Type does, and
// UTF-8 applies without one. Fails on an incomplete body, an unknown character set, or bytes
// that are not valid in the chosen one.
Result<std::string> read_body_text(const HttpResponse& response);

// The log target of the client's "sending request" and "request completed" records.
inline constexpr std::string_view HTTP_LOG_TARGET = "vellumark::http";

}  // namespace vellumark::http
