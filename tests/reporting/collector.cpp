// The collector's accept loop and its small HTTP/1.1 reader.
#include "tests/reporting/collector.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vellumark::testing {
namespace {

// Serves HTTP on a loopback port chosen by the kernel, using one background thread that accepts
// and reads connections one after another. Each request whose headers arrived in full is stored
// under the mutex, and waiting tests are then woken. A connection that stalls holds up the next
// ones until its deadline passes.
int listen_on_loopback(std::uint16_t& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    close(fd);
    throw std::runtime_error("bind");
  }
  socklen_t len = sizeof addr;
  // Port 0 asked the kernel to pick a free port, and bind does not write the choice back into
  // addr, so it is read here.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

std::string lower(std::string text) {
  for (auto& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

}  // namespace

std::uint16_t closed_port() {
  std::uint16_t port = 0;
  int fd = listen_on_loopback(port);
  close(fd);
  return port;
}

Collector::Collector(Mode mode) : mode_(mode) {
  listen_fd_ = listen_on_loopback(port_);
  // Started last, because serve uses listen_fd_ as soon as it runs.
  thread_ = std::thread([this] { serve(); });
}

Collector::~Collector() {
  stopping_ = true;
  // The join comes before any close: until then the thread may still poll listen_fd_ or add to
  // held_, which has no lock.
  thread_.join();
  close(listen_fd_);
  for (int fd : held_) close(fd);
}

std::string Collector::dsn(std::string_view project) const {
  return "http://e12d836b15bb49d7bbf99e64295d995b@127.0.0.1:" + std::to_string(port_) + "/" + std::string(project);
}

bool Collector::wait_for(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The condition is tested before sleeping, so requests that came earlier count too; false means
  // the time ran out.
  return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

std::vector<CollectedRequest> Collector::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void Collector::serve() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 50 ms limit lets the loop notice stopping_ when no one connects.
    if (poll(&p, 1, 50) <= 0) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) handle(fd);
  }
}

void Collector::handle(int fd) {
  std::string data;
  char buffer[65536];
  std::size_t header_end = std::string::npos;
  std::size_t content_length = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  CollectedRequest request;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    data.append(buffer, static_cast<std::size_t>(got));
    if (header_end == std::string::npos) {
      // Searches all the data so far, since the blank line may be split between two reads.
      header_end = data.find("\r\n\r\n");
      if (header_end == std::string::npos) continue;
      std::size_t line_end = data.find("\r\n");
      const std::string first = data.substr(0, line_end);
      request.method = first.substr(0, first.find(' '));
      // The path lies between the first and last space: in "POST /api/42/envelope/ HTTP/1.1" these
      // are at 4 and 22, giving 17 characters from position 5.
      request.path = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
      std::size_t pos = line_end + 2;
      while (pos < header_end) {
        std::size_t end = data.find("\r\n", pos);
        const std::string line = data.substr(pos, end - pos);
        const auto colon = line.find(':');
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        request.headers[lower(line.substr(0, colon))] = value;
        pos = end + 2;
      }
      // Without a Content-Length the body counts as empty and reading ends with the headers.
      content_length = std::stoul(request.headers.count("content-length") ? request.headers["content-length"] : "0");
    }
    if (data.size() - (header_end + 4) >= content_length) break;
  }
  if (header_end == std::string::npos) {
    close(fd);
    return;
  }
  request.body = data.substr(header_end + 4, content_length);
  if (mode_ == Mode::answer) {
    static constexpr char reply[] = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    (void)!write(fd, reply, sizeof reply - 1);
    close(fd);
  } else {
    // Left open so that the sender waits for an answer; the destructor closes it.
    held_.push_back(fd);
  }
  {
    std::lock_guard lock(mutex_);
    // Stored after the reply is written, so a sender can have its answer before the request is
    // visible here; tests should use wait_for.
    requests_.push_back(std::move(request));
  }
  arrived_.notify_all();
}

}  // namespace vellumark::testing
