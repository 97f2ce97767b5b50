// HTTP client over libcurl's multi interface: one agent thread runs every transfer.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/result.hpp"

namespace vellumark::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{30'000};
};

struct HttpResponse {
  long status = 0;
  Headers headers;   // names as the server sent them; look them up case-insensitively
  std::string body;  // after content decoding (gzip, deflate, br, zstd)
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Queues the transfer; `done` runs once, on the agent thread, with the response or the
  // transfer's failure (connect refused, time limit, TLS, ...).
  virtual void send(HttpRequest request, std::function<void(Result<HttpResponse>)> done) = 0;

  // Sends and waits for the answer. Must not be called from the agent thread.
  Result<HttpResponse> fetch(HttpRequest request);
};

// Starts a client with its agent thread; the thread ends when the last reference goes.
Result<std::shared_ptr<HttpClient>> create_http_client();

}  // namespace vellumark::http
