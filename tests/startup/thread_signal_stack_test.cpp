// Every kind of thread the application starts has an alternate signal stack, so a stack
// overflow on any of them reaches the crash handler.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <future>

#include "platform/base/thread.hpp"
#include "platform/http/http_client.hpp"
#include "platform/reporting/transport.hpp"
#include "platform/runtime/runtime.hpp"
#include "src/startup/context_thread.hpp"

namespace vellumark {
namespace {

using namespace std::chrono_literals;

// Probes four kinds of thread and checks that an alternate signal stack is in place on them.
// sigaltstack reports the setting of the calling thread, so the probe has to execute on the thread
// under test, not on the one running the test. Three launchers pass the answer back through a
// promise and wait_for; the one for the context thread fills a local variable instead. The
// parameterized test at the end calls the launcher stored in its ThreadKind and judges only the
// stack_t that comes back.
stack_t current_signal_stack() {
  stack_t stack{};
  // A null first argument makes this a query: the current setting is copied out and nothing is
  // changed.
  sigaltstack(nullptr, &stack);
  return stack;
}

// Each case runs a probe on one kind of thread and answers what the probe saw.
struct ThreadKind {
  const char* name;
  std::function<stack_t()> stack_seen_there;
};

void PrintTo(const ThreadKind& c, std::ostream* os) { *os << c.name; }

stack_t wait_for(std::future<stack_t>& seen) {
  if (seen.wait_for(20s) != std::future_status::ready) {
    ADD_FAILURE() << "the probe never ran";
    // A disabled stack also fails the caller's SS_DISABLE check, so a timeout cannot pass for a
    // good answer.
    return stack_t{nullptr, SS_DISABLE, 0};
  }
  return seen.get();
}

stack_t on_runtime_worker() {
  runtime::Runtime workers(1);
  std::promise<stack_t> probe;
  auto seen = probe.get_future();
  workers.spawn([&] { probe.set_value(current_signal_stack()); });
  return wait_for(seen);
}

stack_t on_http_agent() {
  auto client = http::create_http_client();
  if (!client) {
    ADD_FAILURE() << client.error().message;
    return {};
  }
  std::promise<stack_t> probe;
  auto seen = probe.get_future();
  http::HttpRequest request;
  // Nothing listens on port 1: the answer is a quick refusal, delivered on the agent thread.
  request.url = "http://127.0.0.1:1/";
  request.connect_timeout = 2s;
  request.total_timeout = 5s;
  (*client)->send(std::move(request), [&](Result<http::HttpResponse>) { probe.set_value(current_signal_stack()); });
  return wait_for(seen);
}

stack_t on_report_transport() {
  std::promise<stack_t> probe;
  auto seen = probe.get_future();
  reporting::TransportWorker worker(
      [&](const reporting::TransportRequest&) {
        probe.set_value(current_signal_stack());
        return ok_status();
      },
      1);
  worker.enqueue({"http://127.0.0.1:1/", {}, ""});
  return wait_for(seen);
}

stack_t on_context_thread() {
  // Starts out disabled, so the test fails if the thread never ran. The value is read as soon as
  // the call below returns, which relies on the function having finished by then.
  stack_t seen{nullptr, SS_DISABLE, 0};
  Status ran = run_on_thread_with_stack(CONTEXT_STACK_BYTES, [&] { seen = current_signal_stack(); });
  EXPECT_TRUE(ran) << ran.error().message;
  return seen;
}

class ApplicationThread : public ::testing::TestWithParam<ThreadKind> {};

TEST_P(ApplicationThread, HasAnAlternateSignalStack) {
  const stack_t stack = GetParam().stack_seen_there();
  EXPECT_FALSE(stack.ss_flags & SS_DISABLE);
  // Half the configured size is enough, so the exact size is not pinned here.
  EXPECT_GE(stack.ss_size, ALTERNATE_SIGNAL_STACK_BYTES / 2);
}

// The lambda turns the kind's name into the test name's suffix, where gtest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, ApplicationThread,
                         ::testing::Values(ThreadKind{"runtime_worker", on_runtime_worker},
                                           ThreadKind{"http_agent", on_http_agent},
                                           ThreadKind{"report_transport", on_report_transport},
                                           ThreadKind{"context_thread", on_context_thread}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vellumark
