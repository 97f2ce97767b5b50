// The transport thread and its bounded queue.
#include "platform/reporting/transport.hpp"

#include <exception>

#include "platform/base/thread.hpp"
#include "platform/log/log_sink.hpp"

namespace vellumark::reporting {

// Queues report requests and sends them one at a time, in order, on a background thread. Callers
// and that thread meet only in the shared `State`, under its mutex: enqueue wakes the thread
// through `wake`, and the thread signals `idle` when the queue has run empty, which flush waits
// for. Shutdown discards what is still queued, then joins the thread or, during a transfer,
// detaches it.
TransportWorker::TransportWorker(Transport transport, std::size_t capacity) : state_(std::make_shared<State>()) {
  state_->transport = std::move(transport);
  state_->capacity = capacity == 0 ? 1 : capacity;
  thread_ = start_thread([state = state_] { run(state); });
}

TransportWorker::~TransportWorker() { shutdown(std::chrono::milliseconds(0)); }

bool TransportWorker::enqueue(TransportRequest request) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping || state_->queue.size() >= state_->capacity) {
      ++state_->dropped;
      return false;
    }
    state_->queue.push_back(std::move(request));
  }
  state_->wake.notify_one();
  return true;
}

bool TransportWorker::flush(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  return state_->idle.wait_for(lock, timeout, [this] { return state_->queue.empty() && !state_->busy; });
}

void TransportWorker::shutdown(std::chrono::milliseconds timeout) {
  if (!thread_.joinable()) return;
  if (timeout.count() > 0) flush(timeout);
  bool finished = false;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    // Counted before the clear, so requests discarded here add to those enqueue refused; a failed
    // transfer is not counted.
    state_->dropped += state_->queue.size();
    state_->queue.clear();
    // With `stopping` set under the same lock, a thread that is not busy can take no further
    // request, so joining it is quick.
    finished = !state_->busy;
  }
  state_->wake.notify_all();
  if (finished || thread_.get_id() == std::this_thread::get_id()) {
    // A shutdown called from inside the transport runs on this very thread, which cannot join
    // itself.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  } else {
    thread_.detach();
  }
}

std::size_t TransportWorker::dropped() const {
  std::lock_guard lock(state_->mutex);
  return state_->dropped;
}

void TransportWorker::run(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
    if (state->stopping || state->queue.empty()) break;
    TransportRequest request = std::move(state->queue.front());
    state->queue.pop_front();
    // Set before the lock is released, so flush does not take an empty queue for idle while this
    // request is still being sent.
    state->busy = true;
    lock.unlock();
    Status sent = make_error("no transport");
    try {
      if (state->transport) sent = state->transport(request);
    } catch (const std::exception& e) {
      sent = make_error(e.what());
    }
    if (!sent) log_debug("reporting", "sending a report to {} failed: {}", request.url, sent.error().message);
    lock.lock();
    state->busy = false;
    if (state->queue.empty()) state->idle.notify_all();
  }
  state->busy = false;
  state->finished = true;
  state->idle.notify_all();
}

}  // namespace vellumark::reporting
