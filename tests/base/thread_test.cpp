// Threads started through start_thread carry an alternate signal stack of their own.
#include "platform/base/thread.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <thread>

namespace vellumark {
namespace {

// Reads the calling thread's alternate signal stack: a null first argument makes sigaltstack
// report without changing anything. Because the answer belongs to the calling thread, each test
// asks from inside the new thread and copies the result out. The cases cover std::thread and
// std::jthread through start_thread, and a last test calls install_alternate_signal_stack twice on
// one thread.
stack_t current_signal_stack() {
  stack_t stack{};
  sigaltstack(nullptr, &stack);
  return stack;
}

// Each case starts its own kind of thread and returns what that thread saw.
struct StartCase {
  const char* name;
  std::function<stack_t()> stack_on_new_thread;
};

// Makes GoogleTest print the name; the function member has no readable form.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartThread : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartThread, TheNewThreadHasAnAlternateSignalStack) {
  const stack_t stack = GetParam().stack_on_new_thread();
  // SS_DISABLE is what the system reports for a thread that has no alternate stack.
  EXPECT_FALSE(stack.ss_flags & SS_DISABLE);
  // The bound is half the constant, so the size reported may be somewhat below the full amount.
  EXPECT_GE(stack.ss_size, ALTERNATE_SIGNAL_STACK_BYTES / 2);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StartThread,
                         ::testing::Values(StartCase{"thread",
                                                     [] {
                                                       stack_t seen{};
                                                       // The lambda writes to a local by reference, so the
                                                       // thread must be joined before that local is read.
                                                       start_thread([&] { seen = current_signal_stack(); }).join();
                                                       return seen;
                                                     }},
                                           StartCase{"jthread",
                                                     [] {
                                                       stack_t seen{};
                                                       // The returned jthread is a temporary and joins as
                                                       // it is destroyed at the end of this statement, so
                                                       // seen is complete before the return.
                                                       start_thread<std::jthread>([&] { seen = current_signal_stack(); });
                                                       return seen;
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AlternateSignalStack, InstallingTwiceKeepsTheFirstStack) {
  stack_t first{};
  stack_t second{};
  // A plain std::thread, not start_thread, so the first stack comes from the explicit call inside
  // it.
  std::thread([&] {
    install_alternate_signal_stack();
    first = current_signal_stack();
    install_alternate_signal_stack();
    second = current_signal_stack();
  }).join();
  EXPECT_FALSE(first.ss_flags & SS_DISABLE);
  // The thread has ended by now, so the two addresses are only compared and not used.
  EXPECT_EQ(first.ss_sp, second.ss_sp);
}

}  // namespace
}  // namespace vellumark
