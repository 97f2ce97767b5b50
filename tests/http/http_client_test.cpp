// The HTTP client against a peer on 127.0.0.1: answers, failures, time limits, logging.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/http/http_client.hpp"
#include "platform/log/log_sink.hpp"
#include "tests/http/test_server.hpp"

namespace vellumark::http {
namespace {

using ::testing::HasSubstr;
using vellumark::testing::http_reply;
using vellumark::testing::refused_port;
using vellumark::testing::TestServer;

// Drives the HTTP client over real local sockets and checks what callers, peers and the log get to
// see. A TestServer handler supplies the raw reply, or nothing at all to leave the client waiting,
// and the server keeps the requests it received for inspection. Most tests use fetch, which blocks
// until the result is there; those about lifetime and threads use send, whose callback runs on the
// client's own thread and hands its outcome back through a promise. Log records are gathered by a
// temporary sink, and a python3 child process plays the HTTPS peer.
struct SeenRecord {
  LogLevel level;
  std::string target;
  std::string message;
};

// Collects the log records of one test; restores the previous sink at the end.
class LogCapture {
 public:
  LogCapture() {
    // The sink holds a pointer to this object, so the object must stay in place until its
    // destructor puts the old sink back. Target and message are copied into strings, which keeps
    // the stored records independent of the LogRecord passed in. The lock is there because records
    // may arrive from another thread than the test's.
    previous_ = set_log_sink([this](const LogRecord& record) {
      std::lock_guard lock(mutex_);
      records_.push_back({record.level, std::string(record.target), std::string(record.message)});
    });
  }
  ~LogCapture() { set_log_sink(previous_); }
  // Returns a copy made under the lock, so a test can go through it while the sink is still
  // installed.
  std::vector<SeenRecord> records() {
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  LogSink previous_;
  std::mutex mutex_;
  std::vector<SeenRecord> records_;
};

std::shared_ptr<HttpClient> make_client() {
  auto client = create_http_client();
  EXPECT_TRUE(client.ok()) << (client.ok() ? "" : client.error().message);
  return *client;
}

HttpRequest get(const std::string& url) {
  HttpRequest request;
  request.url = url;
  return request;
}

std::string gzip(const std::string& text) {
  z_stream stream{};
  // 15 is the largest window size, and adding 16 makes zlib write a gzip header and trailer
  // instead of its own format, to match the "Content-Encoding: gzip" reply.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives an upper limit for the compressed size, so one deflate call with Z_FINISH
  // can complete without a loop that grows the buffer. The surplus is cut off afterwards by
  // total_out.
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(HttpClient, GetReturnsStatusHeadersAndBodyAndAsksForCompression) {
  TestServer server([](const std::string&) {
    return http_reply(200, {"Content-Type: application/json", "X-Thing: a b"}, R"({"ok":true})");
  });
  auto client = make_client();
  auto response = client->fetch(get(server.url()));
  ASSERT_TRUE(response.ok()) << response.error().message;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, R"({"ok":true})");
  // The header is sent as "X-Thing" and found as "x-thing", so letter case does not matter to the
  // lookup. A missing header gives nullopt, not an empty value.
  EXPECT_EQ(find_header(response->headers, "x-thing"), std::optional<std::string_view>("a b"));
  EXPECT_EQ(find_header(response->headers, "missing"), std::nullopt);

  ASSERT_EQ(server.requests().size(), 1u);
  const std::string request = server.requests()[0];
  EXPECT_THAT(request, ::testing::StartsWith("GET /versions.json HTTP/1.1\r\n"));
  EXPECT_THAT(request, HasSubstr("Accept-Encoding: "));
  EXPECT_THAT(request, HasSubstr("gzip"));
}

TEST(HttpClient, DecodesAGzipBody) {
  const std::string text = R"({"windows":{"stable":"1.21.0","versions":["1.21.0"]}})";
  TestServer server([&](const std::string&) {
    return http_reply(200, {"Content-Encoding: gzip"}, gzip(text));
  });
  auto response = make_client()->fetch(get(server.url()));
  ASSERT_TRUE(response.ok()) << response.error().message;
  EXPECT_EQ(response->body, text);
}

TEST(HttpClient, LogsSendingAndCompletionWithALevelByStatus) {
  struct Case {
    int status;
    LogLevel level;
  };
  // The values sit on both sides of the borders: 404 and 499 are warnings, 500 and 503 errors,
  // anything lower here is info. An error status is still a successful fetch with its body, and
  // the 302 comes back as it is.
  for (const Case& c : {Case{200, LogLevel::info}, Case{302, LogLevel::info}, Case{404, LogLevel::warn},
                        Case{499, LogLevel::warn}, Case{500, LogLevel::error}, Case{503, LogLevel::error}}) {
    SCOPED_TRACE(c.status);
    // The capture must be in place before the client sends, because the first of the two expected
    // records is written when the request goes out.
    LogCapture capture;
    TestServer server([&](const std::string&) { return http_reply(c.status, {}, "page"); });
    auto response = make_client()->fetch(get(server.url()));
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->body, "page");
    auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "sending request");
    EXPECT_EQ(records[0].level, LogLevel::info);
    EXPECT_EQ(records[0].target, HTTP_LOG_TARGET);
    EXPECT_EQ(records[1].message, "request completed");
    EXPECT_EQ(records[1].level, c.level);
  }
}

TEST(HttpClient, ARefusedConnectionFailsWithoutACompletionRecord) {
  LogCapture capture;
  auto response = make_client()->fetch(get("http://127.0.0.1:" + std::to_string(refused_port()) + "/"));
  ASSERT_FALSE(response.ok());
  // The missing first letter lets the check match both "Connect" and "connect".
  EXPECT_THAT(response.error().message, HasSubstr("onnect"));
  auto records = capture.records();
  // A completion record belongs to a request that got an answer; here only the one for sending may
  // exist.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "sending request");
}

TEST(HttpClient, APeerThatNeverAnswersHitsTheTotalTimeLimit) {
  TestServer server([](const std::string&) { return std::nullopt; });
  HttpRequest request = get(server.url());
  // The handler stays silent, so this limit alone ends the fetch; the short value keeps the test
  // quick.
  request.total_timeout = std::chrono::milliseconds(300);
  auto response = make_client()->fetch(std::move(request));
  ASSERT_FALSE(response.ok());
  EXPECT_THAT(response.error().message, HasSubstr("timed out"));
}

TEST(HttpClient, ABodyCutShortFailsOrIsReportedInTheResponse) {
  // The head promises 100 bytes, the peer sends 5 and hangs up.
  const std::string cut = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nhello";
  TestServer server([&](const std::string&) { return cut; });
  auto client = make_client();

  // By default a body that ends early turns the whole fetch into an error, although the status
  // line and headers arrived intact.
  auto whole = client->fetch(get(server.url()));
  EXPECT_FALSE(whole.ok());

  HttpRequest request = get(server.url());
  // With this flag the same cut reply counts as a success: the status is kept and the reason goes
  // into body_error. Callers must look there, and read_body_text does so by refusing such a
  // response.
  request.keep_response_on_body_failure = true;
  auto kept = client->fetch(std::move(request));
  ASSERT_TRUE(kept.ok()) << kept.error().message;
  EXPECT_EQ(kept->status, 200);
  EXPECT_FALSE(kept->body_error.empty());
  EXPECT_FALSE(read_body_text(*kept).ok());
}

TEST(HttpClient, PostsTheBodyWithTheCallersHeaders) {
  TestServer server([](const std::string&) { return http_reply(201, {}, ""); });
  HttpRequest request = get(server.url("/analytics"));
  request.method = "POST";
  request.headers = {{"Content-Type", "application/json"}, {"X-Key", "k1"}};
  request.body = R"({"name":"x"})";
  auto response = make_client()->fetch(std::move(request));
  ASSERT_TRUE(response.ok()) << response.error().message;
  EXPECT_EQ(response->status, 201);
  const std::string seen = server.requests().at(0);
  EXPECT_THAT(seen, ::testing::StartsWith("POST /analytics HTTP/1.1\r\n"));
  EXPECT_THAT(seen, HasSubstr("X-Key: k1\r\n"));
  // The blank line ends the head, so this shows that the body follows it directly and that nothing
  // comes after it.
  EXPECT_THAT(seen, ::testing::EndsWith("\r\n\r\n{\"name\":\"x\"}"));
}

TEST(HttpClient, RefusesSchemesOtherThanHttpAndHttps) {
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
    SCOPED_TRACE(url);
    auto response = make_client()->fetch(get(url));
    EXPECT_FALSE(response.ok());
  }
}

TEST(HttpClient, DestroyingTheClientAnswersPendingTransfersWithAnError) {
  TestServer server([](const std::string&) { return std::nullopt; });
  auto client = make_client();
  std::promise<Result<HttpResponse>> answered;
  auto future = answered.get_future();
  // The callback refers to the local promise, so it has to run before this test returns. The loop
  // below waits until the server has seen the request, which makes sure that the transfer is under
  // way when the client goes.
  client->send(get(server.url()), [&](Result<HttpResponse> result) { answered.set_value(std::move(result)); });
  while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  client.reset();
  // Waiting zero seconds is deliberate: the callback must already have run by the time reset()
  // returned, not some time later.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  auto result = future.get();
  ASSERT_FALSE(result.ok());
  EXPECT_THAT(result.error().message, HasSubstr("shut down"));
}

TEST(HttpClient, TheLastReferenceMayGoInsideACallback) {
  TestServer server([](const std::string&) { return http_reply(200, {}, "x"); });
  auto client = make_client();
  std::weak_ptr<HttpClient> watch = client;
  std::promise<bool> released;
  // The callback owns a reference of its own, and the lambda is mutable because reset() changes
  // that captured pointer. expired() turns true once neither the callback nor the test holds the
  // client. The destructor can then run on the very thread that is calling back, which cannot wait
  // for its own end.
  client->send(get(server.url()), [keep = client, &released, &watch](Result<HttpResponse>) mutable {
    keep.reset();
    released.set_value(watch.expired());
  });
  client.reset();
  EXPECT_TRUE(released.get_future().get());
  // The agent thread winds down on its own; give it a moment before the process ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(HttpClient, FetchInsideACallbackFailsInsteadOfWaitingForItself) {
  TestServer server([](const std::string&) { return http_reply(200, {}, "x"); });
  auto client = make_client();
  std::promise<std::string> inner;
  client->send(get(server.url()), [&](Result<HttpResponse>) {
    // This thread would have to deliver the answer that the nested fetch waits for, so waiting
    // would never end. The call must return an error at once; the text "ok" stands for a wrong
    // success and would fail the check below.
    auto nested = client->fetch(get(server.url()));
    inner.set_value(nested.ok() ? "ok" : nested.error().message);
  });
  EXPECT_THAT(inner.get_future().get(), HasSubstr("own thread"));
}

TEST(HttpClient, ParallelTransfersEachGetTheirOwnAnswer) {
  TestServer server([](const std::string& head) {
    // For "GET /3 HTTP/1.1" the path starts at index 4 and the next space is at 6, so two
    // characters, "/3", are echoed. This ties each answer to its request.
    const std::string path = head.substr(4, head.find(' ', 4) - 4);
    return http_reply(200, {}, path);
  });
  auto client = make_client();
  std::vector<std::future<Result<HttpResponse>>> answers;
  for (int i = 0; i < 8; ++i) {
    // Each fetch blocks, so each gets a thread of its own to make them overlap. The index is
    // captured by value because the loop goes on changing it while the threads run.
    answers.push_back(std::async(std::launch::async, [&, i] { return client->fetch(get(server.url("/" + std::to_string(i)))); }));
  }
  for (int i = 0; i < 8; ++i) {
    auto response = answers[i].get();
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(response->body, "/" + std::to_string(i));
  }
}

// An HTTPS peer with a self-signed certificate (python3's ssl module, the key and certificate
// made by openssl), so that the client's certificate check has something to refuse.
class SelfSignedHttpsPeer {
 public:
  SelfSignedHttpsPeer() {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() / ("vellumark-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    const std::string key = (folder_ / "key.pem").string();
    const std::string cert = (folder_ / "cert.pem").string();
    const std::string make_cert = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                  "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert +
                                  "' >/dev/null 2>&1";
    // Leaving early keeps port_ at 0, which the test takes as a sign to skip.
    if (std::system(make_cert.c_str()) != 0) return;
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      // Port 0 lets the system choose a free port, which the script prints for the parent to read.
      // It does so after the socket is listening and wrapped in TLS, and flushes because output to
      // a pipe is buffered. After "-c", the certificate is argv[1] and the key argv[2].
      const char* script =
          "import http.server, ssl, sys\n"
          "server = http.server.HTTPServer(('127.0.0.1', 0), http.server.BaseHTTPRequestHandler)\n"
          "context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
          "context.load_cert_chain(sys.argv[1], sys.argv[2])\n"
          "server.socket = context.wrap_socket(server.socket, server_side=True)\n"
          "print(server.server_address[1], flush=True)\n"
          "server.serve_forever()\n";
      ::execlp("python3", "python3", "-c", script, cert.c_str(), key.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* stream = ::fdopen(out[0], "r");
    // This blocks until the child prints its port or the pipe closes. If python3 cannot start, the
    // child exits, the read meets the end of the file and the port stays 0. That works only
    // because the parent has closed its own copy of the write end.
    if (stream != nullptr && std::fscanf(stream, "%d", &port_) != 1) port_ = 0;
    if (stream != nullptr) std::fclose(stream);
  }
  ~SelfSignedHttpsPeer() {
    // The check matters: pid_ is -1 when no child was started, and kill with -1 would signal every
    // process the user may reach. Waiting afterwards keeps the child from staying behind as a
    // zombie.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(folder_);
  }
  int port() const { return port_; }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST(HttpClient, ASinkTakesTheBodyInChunksWithTheHead) {
  const std::string body(300'000, 'x');
  TestServer server([&](const std::string&) { return http_reply(200, {"X-Kind: package"}, body); });
  std::string received;
  long seen_status = 0;
  std::string seen_kind;
  HttpRequest request = get(server.url());
  // The head comes along with each chunk, so a sink can judge status and headers before it stores
  // anything. The chunk is only a view and is copied here. With a sink set, the response's own
  // body stays empty.
  request.body_sink = [&](const HttpResponse& head, std::string_view chunk) -> Status {
    seen_status = head.status;
    seen_kind = std::string(find_header(head.headers, "x-kind").value_or(""));
    received.append(chunk);
    return ok_status();
  };
  auto response = make_client()->fetch(std::move(request));
  ASSERT_TRUE(response.ok()) << response.error().message;
  EXPECT_TRUE(response->body.empty());
  EXPECT_EQ(received, body);
  EXPECT_EQ(seen_status, 200);
  EXPECT_EQ(seen_kind, "package");
}

TEST(HttpClient, ASinkErrorEndsTheTransferWithItsText) {
  TestServer server([](const std::string&) { return http_reply(200, {}, "data"); });
  HttpRequest request = get(server.url());
  // The sink's error ends the transfer and becomes the result of the fetch word for word, with
  // nothing added.
  request.body_sink = [](const HttpResponse&, std::string_view) -> Status { return make_error("disk full"); };
  auto response = make_client()->fetch(std::move(request));
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().message, "disk full");
}

TEST(HttpClient, ABodyOverTheLimitFailsWhetherItsLengthIsAnnouncedOrNot) {
  const std::string body(5'000, 'y');
  struct Case {
    const char* name;
    std::string reply;
  };
  // The second reply has no Content-Length and ends when the connection closes, so the limit can
  // be noticed only by counting the bytes as they arrive.
  for (const Case& c : {Case{"announced", http_reply(200, {}, body)},
                        Case{"unannounced", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body}}) {
    SCOPED_TRACE(c.name);
    TestServer server([&](const std::string&) { return c.reply; });
    auto client = make_client();
    HttpRequest request = get(server.url());
    // The limit is inclusive: 4,999 refuses the 5,000-byte body, while exactly 5,000 lets it
    // through. The request is passed without std::move because it is used twice.
    request.max_body_bytes = 4'999;
    auto refused = client->fetch(request);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, BODY_TOO_LARGE_TEXT);

    request.max_body_bytes = 5'000;
    auto allowed = client->fetch(request);
    ASSERT_TRUE(allowed.ok()) << allowed.error().message;
    EXPECT_EQ(allowed->body.size(), body.size());
  }
}

TEST(HttpClient, APeerThatStallsHitsTheLowSpeedLimit) {
  TestServer server([](const std::string&) { return std::nullopt; });
  HttpRequest request = get(server.url());
  // Less than one byte per second over one second ends the transfer. The error says "too slow",
  // which tells this limit apart from the "timed out" of the total one.
  request.low_speed_bytes = 1;
  request.low_speed_time = std::chrono::seconds(1);
  auto response = make_client()->fetch(std::move(request));
  ASSERT_FALSE(response.ok());
  EXPECT_THAT(response.error().message, HasSubstr("too slow"));
}

TEST(HttpClient, AnUntrustedCertificateIsRefused) {
  SelfSignedHttpsPeer peer;
  // Port 0 means that the peer did not start, which says nothing about the client, so the test is
  // skipped and does not fail.
  if (peer.port() == 0) GTEST_SKIP() << "openssl or python3 is not available";
  auto response = make_client()->fetch(get("https://127.0.0.1:" + std::to_string(peer.port()) + "/"));
  ASSERT_FALSE(response.ok());
  EXPECT_THAT(response.error().message, HasSubstr("certificate"));
}

}  // namespace
}  // namespace vellumark::http
