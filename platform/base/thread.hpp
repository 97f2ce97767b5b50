// Starting threads: every thread of the application gets an alternate signal stack, so that a
// stack overflow on it still reaches the crash handler instead of killing the process silently.
#pragma once

#include <cstddef>
#include <thread>
#include <utility>

namespace vellumark {

// The size of the alternate signal stack each thread gets.
inline constexpr std::size_t ALTERNATE_SIGNAL_STACK_BYTES = 64 * 1024;

// Gives the calling thread an alternate signal stack, once; the stack is released when the
// thread ends. A stack already in place (a sanitizer's own, say) is kept. Threads started with
// start_thread have it already; call this only at the top of threads made some other way.
void install_alternate_signal_stack() noexcept;

// std::thread (or std::jthread) running `body` on a thread that first installs its alternate
// signal stack. Throws what the thread's constructor throws.
template <class Thread = std::thread, class Body>
Thread start_thread(Body&& body) {
  return Thread([body = std::forward<Body>(body)]() mutable {
    install_alternate_signal_stack();
    body();
  });
}

}  // namespace vellumark
