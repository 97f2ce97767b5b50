// The seam between the reporting client and the network, and the thread that feeds it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/result.hpp"

namespace vellumark::reporting {

struct TransportRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Length included
  std::string body;
};

// Sends one request and blocks until it is answered or has failed. Runs on the transport
// thread only, one request at a time.
using Transport = std::function<Status(const TransportRequest&)>;

// One thread that sends queued requests in order. The queue is bounded so that a dead
// endpoint cannot make a crash-looping page grow the process without limit.
class TransportWorker {
 public:
  TransportWorker(Transport transport, std::size_t capacity);
  ~TransportWorker();
  TransportWorker(const TransportWorker&) = delete;
  TransportWorker& operator=(const TransportWorker&) = delete;

  // False when the queue is full or the worker has stopped; the request is then dropped.
  bool enqueue(TransportRequest request);
  // Waits until every request queued so far has been sent (or has failed); false on time-out.
  bool flush(std::chrono::milliseconds timeout);
  // Sends what can be sent within the time limit, then stops the thread; later requests are
  // dropped. A transfer still hanging after the limit is left to finish on its own (its thread
  // is detached and keeps only shared state alive), so shutting down never waits longer.
  void shutdown(std::chrono::milliseconds timeout);

  std::size_t dropped() const;

 private:
  struct State {
    Transport transport;
    std::size_t capacity = 1;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<TransportRequest> queue;
    bool busy = false;
    bool stopping = false;
    bool finished = false;
    std::size_t dropped = 0;
  };
  static void run(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace vellumark::reporting
