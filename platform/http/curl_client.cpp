// The libcurl backend of the HTTP client: one multi handle driven by one agent thread.
#include <curl/curl.h>

#include <charconv>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "platform/base/thread.hpp"
#include "platform/http/http_client.hpp"
#include "platform/log/log_sink.hpp"

namespace vellumark::http {
namespace {

// True on the agent thread, where waiting for a transfer would wait for ourselves.
thread_local bool ON_AGENT_THREAD = false;

// With these deleters a unique_ptr releases a libcurl handle or list on an early return or an
// exception too.
struct EasyDeleter {
  void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

using DoneCallback = std::function<void(Result<HttpResponse>)>;

// While a transfer runs, libcurl holds raw pointers into this object: the object itself as
// callback data, the error buffer, the request body and the header list. It therefore lives on the
// heap behind a unique_ptr, which may change hands while the address stays the same.
struct Transfer {
  HttpRequest request;
  DoneCallback done;
  EasyHandle easy;
  HeaderList header_list;
  HttpResponse response;
  bool head_done = false;
  std::uint64_t body_bytes = 0;
  std::string abort_reason;  // why a body callback stopped the transfer, when one did
  char error_buffer[CURL_ERROR_SIZE] = {};
};

// Clearing `done` afterwards makes a second answer do nothing and lets go of what the callback
// captured. The Agent methods call this without holding mutex_, because a callback may call send
// again and enqueue takes that mutex.
void answer(Transfer& transfer, Result<HttpResponse> result) noexcept {
  if (!transfer.done) return;
  try {
    transfer.done(std::move(result));
  } catch (...) {
    // A callback's failure is its own; the agent must go on serving the other transfers.
  }
  transfer.done = nullptr;
}

LogLevel completion_level(long status) {
  if (status >= 500) return LogLevel::error;
  if (status >= 400) return LogLevel::warn;
  return LogLevel::info;
}

// "HTTP/1.1 404 Not Found" or "HTTP/2 200": the status, or nullopt for any other line.
std::optional<long> status_of_line(std::string_view line) {
  // In "HTTP/1.1 404 Not Found" the first blank is at index 8, so parsing begins at "404 Not
  // Found" and from_chars stops at the next blank with 404. Without a number right after the blank
  // there is no status.
  if (line.substr(0, 5) != "HTTP/") return std::nullopt;
  std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(blank + 1);
  long status = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), status);
  if (ec != std::errc() || end == rest.data()) return std::nullopt;
  return status;
}

std::string_view trim_line(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool starts_with_https(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c = url[i];
    if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != scheme[i]) return false;
  }
  return true;
}

// libcurl delivers one header line per call, so the state between status line, fields and closing
// blank line is kept in the Transfer. Returning anything but the length ends the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  try {
    std::string_view line = trim_line(std::string_view(data, length));
    if (auto status = status_of_line(line)) {
      // A new status line starts a new head (after 1xx answers or a proxy's CONNECT reply).
      transfer.response.status = *status;
      transfer.response.headers.clear();
    } else if (line.empty()) {
      // A redirect that will be followed is not the response; the head after it is.
      const bool followed = transfer.request.max_redirects > 0 && transfer.response.status >= 300 &&
                            transfer.response.status < 400 &&
                            find_header(transfer.response.headers, "Location").has_value();
      // A 100 answer also ends with a blank line, but its status is below 200, so the head stays
      // open. With redirects on, a 302 with a Location is passed over and the 200 after it sets
      // head_done; with max_redirects 0 that 302 completes the head. The flag also prevents a
      // second log record.
      if (transfer.response.status >= 200 && !transfer.head_done && !followed) {
        transfer.head_done = true;
        log_record(completion_level(transfer.response.status), HTTP_LOG_TARGET, "request completed");
      }
    } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      transfer.response.headers.emplace_back(std::string(line.substr(0, colon)),
                                             std::string(trim_blanks(line.substr(colon + 1))));
    }
  } catch (...) {
    return 0;  // out of memory: abort this transfer
  }
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  const HttpRequest& request = transfer.request;
  try {
    // The count grows before the check, so a chunk that crosses the limit is not delivered at all.
    // With a limit of 10 and two chunks of 6, the total goes to 6 and then 12: the second is
    // refused, while the first has already been stored or handed to the sink. A total equal to the
    // limit passes.
    transfer.body_bytes += length;
    if (request.max_body_bytes != 0 && transfer.body_bytes > request.max_body_bytes) {
      transfer.abort_reason = BODY_TOO_LARGE_TEXT;
      return 0;
    }
    if (request.body_sink) {
      Status taken = request.body_sink(transfer.response, std::string_view(data, length));
      if (!taken) {
        // Returning 0 makes libcurl report only a write error, so the sink's own message is kept
        // for finish to prefer.
        transfer.abort_reason = taken.error().message;
        return 0;
      }
    } else {
      transfer.response.body.append(data, length);
    }
  } catch (...) {
    transfer.abort_reason = "out of memory while receiving the body";
    return 0;
  }
  return length;
}

std::string describe_failure(CURLcode code, const char* detail) {
  if (detail != nullptr && detail[0] != '\0') {
    return detail;
  }
  return curl_easy_strerror(code);
}

// Sets up the easy handle; a failure here is answered before the transfer ever starts.
Status prepare(Transfer& transfer) {
  transfer.easy.reset(curl_easy_init());
  if (!transfer.easy) return make_error("cannot create a transfer handle");
  CURL* easy = transfer.easy.get();
  const HttpRequest& request = transfer.request;

  CURLcode code = CURLE_OK;
  // The first option that fails leaves its code here and turns the later calls into no-ops, so one
  // check at the end of prepare covers them.
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_ERRORBUFFER, transfer.error_buffer);
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  if (request.max_redirects > 0) {
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, static_cast<long>(request.max_redirects));
    // A redirect never leaves https for http: an address given as https stays encrypted
    // however it is forwarded; only one given as http may go on over http.
    set(CURLOPT_REDIR_PROTOCOLS_STR, starts_with_https(request.url) ? "https" : "http,https");
  }
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  set(CURLOPT_ACCEPT_ENCODING, "");  // every encoding this libcurl decodes
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  set(CURLOPT_HEADERFUNCTION, on_header);
  set(CURLOPT_HEADERDATA, &transfer);
  set(CURLOPT_WRITEFUNCTION, on_body);
  set(CURLOPT_WRITEDATA, &transfer);
  if (request.max_body_bytes != 0) {
    // Refuses at once a body whose announced length is already too long.
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
  }
  if (request.low_speed_bytes > 0 && request.low_speed_time.count() > 0) {
    set(CURLOPT_LOW_SPEED_LIMIT, request.low_speed_bytes);
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.low_speed_time.count()));
  }

  if (request.method == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else {
    // POST needs no custom method, because setting the post fields selects it, even with an empty
    // body. Another method, such as PUT, keeps its own name and gets post fields only when there
    // is a body. The explicit length lets a body contain zero bytes.
    if (request.method != "POST") set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "POST" || !request.body.empty()) {
      set(CURLOPT_POSTFIELDS, request.body.data());
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
  }

  for (const auto& [name, value] : request.headers) {
    // "Name;" is libcurl's way of sending a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* extended = curl_slist_append(transfer.header_list.get(), line.c_str());
    if (extended == nullptr) return make_error("out of memory while setting request headers");
    // Once the list has a first node, append returns that same head. Ownership must be released
    // before reset, or reset would free the list it has just been given. When append fails,
    // header_list still owns the unextended list.
    transfer.header_list.release();
    transfer.header_list.reset(extended);
  }
  if (transfer.header_list) set(CURLOPT_HTTPHEADER, transfer.header_list.get());

  if (code != CURLE_OK) return make_error(describe_failure(code, transfer.error_buffer));
  return ok_status();
}

// What the client and its agent thread share; it outlives whichever of them ends last.
class Agent {
 public:
  explicit Agent(MultiHandle multi) : multi_(std::move(multi)) {}

  void enqueue(std::unique_ptr<Transfer> transfer) {
    {
      // Testing stopping_ and filling the queue under one lock means a transfer is either queued
      // before stop, where the loop or shut_down picks it up, or refused below, after the lock is
      // gone.
      std::lock_guard lock(mutex_);
      if (!stopping_) {
        queue_.push_back(std::move(transfer));
        curl_multi_wakeup(multi_.get());
        return;
      }
    }
    answer(*transfer, make_error("the HTTP client is shut down"));
  }

  void stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    curl_multi_wakeup(multi_.get());
  }

  // Each round takes over the whole queue under the lock, then starts, drives and answers
  // transfers without it, so senders wait only for the swap. The header, body and done callbacks
  // run inside this loop, and one that blocks holds up the client's other transfers.
  void run() noexcept {
    ON_AGENT_THREAD = true;
    while (true) {
      std::deque<std::unique_ptr<Transfer>> incoming;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        incoming.swap(queue_);
      }
      for (auto& transfer : incoming) start(std::move(transfer));

      int running = 0;
      curl_multi_perform(multi_.get(), &running);
      collect_finished();
      // Sleeps until a socket is ready, a libcurl timer is due, a wakeup comes or a second has
      // passed. A wakeup sent before the poll begins still ends it at once, so a transfer queued
      // after the swap above does not wait out the second.
      curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr);
    }
    shut_down();
  }

 private:
  void start(std::unique_ptr<Transfer> transfer) noexcept {
    Status prepared = prepare(*transfer);
    if (!prepared) {
      answer(*transfer, prepared.error());
      return;
    }
    CURL* easy = transfer->easy.get();
    if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
      answer(*transfer, make_error("cannot start the transfer"));
      return;
    }
    try {
      active_.emplace(easy, std::move(transfer));
    } catch (...) {
      curl_multi_remove_handle(multi_.get(), easy);
      answer(*transfer, make_error("out of memory"));
    }
  }

  void collect_finished() noexcept {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      auto found = active_.find(message->easy_handle);
      if (found == active_.end()) continue;
      std::unique_ptr<Transfer> transfer = std::move(found->second);
      active_.erase(found);
      // The result is copied first because the message does not outlive the removal of its handle.
      // The transfer has left both active_ and the multi handle before its callback runs, and is
      // destroyed at the end of this round.
      const CURLcode code = message->data.result;
      curl_multi_remove_handle(multi_.get(), transfer->easy.get());
      finish(*transfer, code);
    }
  }

  static void finish(Transfer& transfer, CURLcode code) noexcept {
    if (code == CURLE_OK) {
      answer(transfer, std::move(transfer.response));
      return;
    }
    // A stop by on_body arrives here as a plain write error, so its recorded reason comes first. A
    // length refused by libcurl itself gets the same text as one counted out in on_body.
    std::string description = !transfer.abort_reason.empty() ? transfer.abort_reason
                              : code == CURLE_FILESIZE_EXCEEDED ? std::string(BODY_TOO_LARGE_TEXT)
                                                                : describe_failure(code, transfer.error_buffer);
    if (transfer.head_done && transfer.request.keep_response_on_body_failure) {
      transfer.response.body_error = std::move(description);
      answer(transfer, std::move(transfer.response));
    } else {
      answer(transfer, make_error(std::move(description)));
    }
  }

  // stopping_ is already set, so a callback that sends again is refused by enqueue and cannot
  // change the containers walked here. Handles leave the multi handle before clear destroys them.
  void shut_down() noexcept {
    for (auto& [easy, transfer] : active_) {
      curl_multi_remove_handle(multi_.get(), easy);
      answer(*transfer, make_error("the HTTP client was shut down before the transfer ended"));
    }
    active_.clear();
    std::deque<std::unique_ptr<Transfer>> waiting;
    {
      std::lock_guard lock(mutex_);
      waiting.swap(queue_);
    }
    for (auto& transfer : waiting) {
      answer(*transfer, make_error("the HTTP client was shut down before the transfer started"));
    }
  }

  MultiHandle multi_;
  std::mutex mutex_;
  std::deque<std::unique_ptr<Transfer>> queue_;  // guarded by mutex_
  bool stopping_ = false;                        // guarded by mutex_
  std::map<CURL*, std::unique_ptr<Transfer>> active_;  // agent thread only
};

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(std::shared_ptr<Agent> agent) : agent_(std::move(agent)) {}
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  ~CurlHttpClient() override {
    agent_->stop();
    if (!thread_.joinable()) return;
    // The last reference may go inside a callback on the agent thread itself; the thread
    // then winds down on its own, holding its share of the agent.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }

  void start() {
    thread_ = start_thread([agent = agent_] { agent->run(); });
  }

  void send(HttpRequest request, DoneCallback done) override {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    log_record(LogLevel::info, HTTP_LOG_TARGET, "sending request");
    agent_->enqueue(std::move(transfer));
  }

 private:
  std::shared_ptr<Agent> agent_;
  std::thread thread_;
};

Status init_curl_once() {
  // The static is initialised once even with several threads calling, and its result is kept:
  // after a failure, later calls report the same error without trying again.
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) return make_error(fmt::format("cannot initialise libcurl: {}", curl_easy_strerror(code)));
  return ok_status();
}

}  // namespace

Result<HttpResponse> HttpClient::fetch(HttpRequest request) {
  // The flag belongs to the thread and not to a client, so a callback of one client cannot fetch
  // through another client either.
  if (ON_AGENT_THREAD) {
    return make_error("fetch cannot wait on the HTTP client's own thread");
  }
  // Shared because std::function needs a copyable callable and a promise can only be moved.
  auto promise = std::make_shared<std::promise<Result<HttpResponse>>>();
  std::future<Result<HttpResponse>> answer = promise->get_future();
  send(std::move(request), [promise](Result<HttpResponse> result) { promise->set_value(std::move(result)); });
  return answer.get();
}

Result<std::shared_ptr<HttpClient>> create_http_client() {
  if (Status initialised = init_curl_once(); !initialised) return initialised.error();
  MultiHandle multi(curl_multi_init());
  if (!multi) return make_error("cannot create the HTTP transfer pool");
  try {
    auto client = std::make_shared<CurlHttpClient>(std::make_shared<Agent>(std::move(multi)));
    client->start();
    return std::shared_ptr<HttpClient>(std::move(client));
  } catch (const std::exception& failure) {
    return make_error(fmt::format("cannot start the HTTP agent thread: {}", failure.what()));
  }
}

}  // namespace vellumark::http
