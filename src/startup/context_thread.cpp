// A thread with a stack of a given size.
#include "src/startup/context_thread.hpp"

#include <pthread.h>

#include <cstring>

#include <fmt/format.h>

#include "platform/base/thread.hpp"

namespace vellumark {
namespace {

void* run_body(void* body) {
  // An alternate signal stack belongs to one thread, so it is installed here, before the body can
  // use the deep stack.
  install_alternate_signal_stack();
  (*static_cast<const std::function<void()>*>(body))();
  return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
  pthread_attr_t attributes;
  if (int failed = pthread_attr_init(&attributes); failed != 0) {
    // The pthread calls return their error code instead of setting errno.
    return make_error(std::strerror(failed));
  }
  int failed = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  if (failed == 0) {
    // Only the address of `body` is passed, without a copy; it stays valid because the caller
    // waits in the join below.
    failed = pthread_create(&thread, &attributes, run_body, const_cast<std::function<void()>*>(&body));
  }
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    return make_error(fmt::format("cannot start a thread with a {}-byte stack: {}", stack_bytes, std::strerror(failed)));
  }
  pthread_join(thread, nullptr);
  return ok_status();
}

}  // namespace vellumark
