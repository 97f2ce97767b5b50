// A responder that records every answer it gets and lets a test wait for the first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/shell/command_call.hpp"

namespace vellumark::testing {

class FakeResponder final : public shell::Responder {
 public:
  void respond(shell::CommandAnswer answer) override {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
    changed_.notify_all();
  }

  // The first answer, waiting up to ten seconds for it.
  std::optional<shell::CommandAnswer> wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !answers_.empty(); });
    if (answers_.empty()) return std::nullopt;
    return answers_.front();
  }

  std::size_t count() {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<shell::CommandAnswer> answers_;
};

inline shell::CommandCall make_call(std::string name, Json args, std::shared_ptr<shell::Responder> responder) {
  return shell::CommandCall{std::move(name), std::move(args), {}, "main", true, std::move(responder)};
}

}  // namespace vellumark::testing
