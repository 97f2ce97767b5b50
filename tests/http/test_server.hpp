// A tiny HTTP peer on 127.0.0.1 for tests: answers each connection with canned bytes.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/fd.hpp"

namespace vellumark::testing {

// Runs a scripted HTTP peer inside the test process. The constructor binds a loopback socket to a
// free port and starts one thread, which takes connections one at a time, reads the request,
// records it and sends what the handler returns. The handler therefore runs on that thread, not on
// the test's own. Both threads reach the recorded requests under a mutex, and a pipe carries the
// destructor's signal to stop.
inline UniqueFd listen_on_loopback(std::uint16_t& port, bool listen_too = true) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("bind failed");
  if (listen_too && ::listen(fd.get(), 16) != 0) throw std::runtime_error("listen failed");
  // Binding to port 0 let the kernel choose a free port, so the number has to be read back from
  // the socket.
  socklen_t length = sizeof address;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// A port on 127.0.0.1 on which nothing listens, so a connection is refused.
inline std::uint16_t refused_port() {
  std::uint16_t port = 0;
  UniqueFd bound = listen_on_loopback(port, false);
  return port;
}

// The caller's headers come without line ends and must not repeat the two added here. Status 404,
// no headers and body "no" give "HTTP/1.1 404 Status", "Content-Length: 2", "Connection: close",
// an empty line and "no".
inline std::string http_reply(int status, const std::vector<std::string>& headers, const std::string& body) {
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
  for (const auto& header : headers) reply += header + "\r\n";
  reply += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  return reply + body;
}

// Each connection's request (head and body) goes to the handler; its answer is written back and the
// connection closed. A handler answering nullopt leaves the peer waiting until the server ends.
class TestServer {
 public:
  using Handler = std::function<std::optional<std::string>(const std::string& request_head)>;

  explicit TestServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = listen_on_loopback(port_);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    wake_read_ = UniqueFd(pipe_fds[0]);
    wake_write_ = UniqueFd(pipe_fds[1]);
    // Started last, because serve() uses the listener and the pipe at once.
    thread_ = std::thread([this] { serve(); });
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  // One byte in the pipe ends the wait in poll; the join then keeps the members alive until
  // serve() has returned.
  ~TestServer() {
    (void)write_all(wake_write_.get(), std::string_view("x", 1));
    thread_.join();
  }

  std::uint16_t port() const { return port_; }
  std::string url(const std::string& path = "/versions.json") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Returns a copy. A request is recorded before its handler runs, so a client that has its reply
  // will find its request here.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // False means stop: the wake byte has come or poll failed. The byte is left in the pipe, so
  // later calls return false too.
  bool wait_readable(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
      if (errno != EINTR) return false;
    }
    return (fds[1].revents & POLLIN) == 0;
  }

  void serve() {
    std::vector<UniqueFd> held;
    while (wait_readable(listener_.get())) {
      UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection.valid()) continue;
      std::string head;
      std::uint8_t buffer[4096];
      // The head may arrive in pieces, so the whole text is searched again after each read.
      while (head.find("\r\n\r\n") == std::string::npos) {
        if (!wait_readable(connection.get())) return;
        auto got = read_some(connection.get(), buffer);
        if (!got || *got == 0) break;
        head.append(reinterpret_cast<const char*>(buffer), *got);
      }
      // Take the request body too, so that the handler sees all of it.
      if (std::size_t at = head.find("Content-Length: "); at != std::string::npos) {
        // The end of the request is the offset of the empty line, plus its 4 bytes, plus the body
        // length. With the empty line at 60 and a length of 5, that is 69. The 16 skips the header
        // name, colon and space.
        std::size_t wanted = head.find("\r\n\r\n") + 4 + std::stoul(head.substr(at + 16));
        while (head.size() < wanted && wait_readable(connection.get())) {
          auto got = read_some(connection.get(), buffer);
          if (!got || *got == 0) break;
          head.append(reinterpret_cast<const char*>(buffer), *got);
        }
      }
      {
        // The lock ends before the handler is called, so a handler may itself call requests().
        std::lock_guard lock(mutex_);
        requests_.push_back(head);
      }
      std::optional<std::string> reply = handler_(head);
      if (!reply) {
        held.push_back(std::move(connection));
        continue;
      }
      // send, not write: a client that hung up early must not raise SIGPIPE in the test.
      std::size_t sent = 0;
      while (sent < reply->size()) {
        ssize_t wrote = ::send(connection.get(), reply->data() + sent, reply->size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0) break;
        sent += static_cast<std::size_t>(wrote);
      }
    }
  }

  Handler handler_;
  std::uint16_t port_ = 0;
  UniqueFd listener_, wake_read_, wake_write_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace vellumark::testing
