// Runs numbered jobs on a few threads, the caller's among them, so that nothing a job throws
// ends the process: a job that throws is handed to `failed` and the others go on.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/thread.hpp"

namespace vellumark {

// The text of what a job threw.
inline std::string thrown_text(const std::exception_ptr& thrown) noexcept {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
  }
  return "unknown failure";
}

// Each thread makes its own state with `make_state()` and then takes the next index until all
// are taken, calling `run(state, index)`. A throw from `run` is `failed(index, reason)`; a thread
// whose state cannot be made takes no index, and an index no thread took is failed too, so every
// index ends either run or failed. `failed` may be called from any of the threads at once, for
// different indexes. Fewer threads start when the system refuses more.
template <typename MakeState, typename Run, typename Failed>
void run_on_threads(std::size_t count, std::size_t threads, MakeState make_state, Run run, Failed failed) {
  std::atomic<std::size_t> next{0};
  auto work = [&]() noexcept {
    try {
      auto state = make_state();
      for (std::size_t at = next.fetch_add(1); at < count; at = next.fetch_add(1)) {
        try {
          run(state, at);
        } catch (...) {
          failed(at, thrown_text(std::current_exception()));
        }
      }
    } catch (...) {
      // This thread's state could not be made: the other threads take its share.
    }
  };
  {
    std::vector<std::jthread> pool;
    for (std::size_t i = 1; i < threads; ++i) {
      try {
        pool.push_back(start_thread<std::jthread>(work));
      } catch (...) {
        break;
      }
    }
    work();
  }
  for (std::size_t at = next.load(); at < count; ++at) failed(at, "no thread was left to write it");
}

}  // namespace vellumark
