// A transport that records what the client hands it, optionally holding each request until released.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/reporting/envelope.hpp"
#include "platform/reporting/transport.hpp"

namespace vellumark::testing {

struct FakeTransportLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<reporting::TransportRequest> requests;
  bool hold = false;
  std::size_t entered = 0;

  void release() {
    {
      std::lock_guard lock(mutex);
      hold = false;
    }
    changed.notify_all();
  }
  bool wait_entered(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return entered >= count; });
  }
  std::vector<reporting::Envelope> envelopes() {
    std::lock_guard lock(mutex);
    std::vector<reporting::Envelope> out;
    for (const auto& r : requests) out.push_back(reporting::parse_envelope(r.body).value());
    return out;
  }
};

// The log is shared, so a request still held when a test ends never points at freed memory.
inline reporting::Transport fake_transport(std::shared_ptr<FakeTransportLog> log) {
  return [log](const reporting::TransportRequest& request) -> Status {
    std::unique_lock lock(log->mutex);
    ++log->entered;
    log->changed.notify_all();
    log->changed.wait(lock, [&] { return !log->hold; });
    log->requests.push_back(request);
    return ok_status();
  };
}

}  // namespace vellumark::testing
