// The per-thread alternate signal stack.
#include "platform/base/thread.hpp"

#include <signal.h>
#include <sys/mman.h>

namespace vellumark {
namespace {

// Owned by its thread: disabled and unmapped when the thread ends, so a signal arriving later
// never lands on freed memory.
struct AlternateStack {
  void* memory = nullptr;
  AlternateStack() = default;
  AlternateStack(const AlternateStack&) = delete;
  AlternateStack& operator=(const AlternateStack&) = delete;
  ~AlternateStack() {
    if (!memory) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
    }
    munmap(memory, ALTERNATE_SIGNAL_STACK_BYTES);
  }
};

}  // namespace

void install_alternate_signal_stack() noexcept {
  thread_local AlternateStack stack;
  if (stack.memory) return;
  stack_t current{};
  // A stack already in place belongs to whoever put it there, who also frees it.
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
      current.ss_size >= ALTERNATE_SIGNAL_STACK_BYTES / 2) {
    return;
  }
  void* memory = mmap(nullptr, ALTERNATE_SIGNAL_STACK_BYTES, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t fresh{};
  fresh.ss_sp = memory;
  fresh.ss_size = ALTERNATE_SIGNAL_STACK_BYTES;
  if (sigaltstack(&fresh, nullptr) != 0) {
    munmap(memory, ALTERNATE_SIGNAL_STACK_BYTES);
    return;
  }
  stack.memory = memory;
}

}  // namespace vellumark
