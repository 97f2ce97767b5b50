// The HTTP transport over the application's shared HTTP client.
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "platform/http/http_client.hpp"
#include "platform/reporting/http_transport.hpp"

namespace vellumark::reporting {

Transport make_http_transport() {
  // The HTTP client starts on the first report, so a process that reports nothing starts no agent thread.
  struct State {
    std::once_flag once;
    std::shared_ptr<http::HttpClient> client;
    std::string failure;
  };
  auto state = std::make_shared<State>();
  return [state](const TransportRequest& request) -> Status {
    std::call_once(state->once, [&] {
      auto created = http::create_http_client();
      if (created) {
        state->client = std::move(created.value());
      } else {
        state->failure = created.error().message;
      }
    });
    if (!state->client) return make_error(state->failure);
    http::HttpRequest http_request;
    http_request.method = "POST";
    http_request.url = request.url;
    http_request.headers = request.headers;
    http_request.body = request.body;
    http_request.connect_timeout = std::chrono::milliseconds(5'000);
    http_request.total_timeout = std::chrono::milliseconds(30'000);
    auto response = state->client->fetch(std::move(http_request));
    if (!response) return response.error();
    if (response->status < 200 || response->status > 299) {
      return make_error(fmt::format("the endpoint answered {}", response->status));
    }
    return ok_status();
  };
}

}  // namespace vellumark::reporting
