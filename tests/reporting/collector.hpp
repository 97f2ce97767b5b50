// A tiny HTTP endpoint on 127.0.0.1 that stores every request it receives.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vellumark::testing {

struct CollectedRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class Collector {
 public:
  enum class Mode { answer, never_answer };
  explicit Collector(Mode mode = Mode::answer);
  ~Collector();
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  std::uint16_t port() const { return port_; }
  std::string dsn(std::string_view project = "42") const;
  // Waits until at least `count` requests have arrived.
  bool wait_for(std::size_t count, std::chrono::milliseconds timeout);
  std::vector<CollectedRequest> requests() const;

 private:
  void serve();
  void handle(int fd);

  Mode mode_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<CollectedRequest> requests_;
  std::vector<int> held_;  // connections kept open unanswered
  std::thread thread_;
};

// A port on 127.0.0.1 on which nothing listens (bound, then closed).
std::uint16_t closed_port();

}  // namespace vellumark::testing
