// A failure inside a C callback is logged and goes no further, whatever was thrown and even when
// the log itself fails.
#include "platform/log/guarded_call.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/log/log_sink.hpp"

namespace vellumark {
namespace {

// Checks call_guarded by its return value and by what reaches the log. The fixture swaps in a sink
// that turns each record into one "LEVEL target message" line, and the tests compare those lines
// with the expected ones.
class GuardedCall : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink captures this fixture, so TearDown must put the previous one back before the
    // fixture is destroyed.
    previous_ = set_log_sink([this](const LogRecord& record) {
      lines_.push_back(std::string(log_level_name(record.level)) + " " + std::string(record.target) + " " +
                       std::string(record.message));
    });
  }
  void TearDown() override { set_log_sink(std::move(previous_)); }

  std::vector<std::string> lines_;
  LogSink previous_;
};

TEST_F(GuardedCall, WorkThatReturnsIsNotLogged) {
  int calls = 0;
  EXPECT_TRUE(call_guarded("shell", "work failed", [&] { ++calls; }));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(lines_.empty());
}

// A std::exception adds ": " and its what() to the description; the thrown 42 has no text, so its
// line ends after the description.
TEST_F(GuardedCall, AnyFailureIsLoggedWithItsReasonWhenThereIsOne) {
  EXPECT_FALSE(call_guarded("shell", "page-loaded hook failed", [] { throw std::runtime_error("no page"); }));
  EXPECT_FALSE(call_guarded("shell", "page-loaded hook failed", [] { throw 42; }));
  int described = 0;
  auto describe = [&] {
    ++described;
    return std::string("custom protocol failed on vellumark://localhost/x");
  };
  // The description may also be a callable, which is not run when the work succeeds.
  EXPECT_TRUE(call_guarded("shell", describe, [] {}));
  EXPECT_EQ(described, 0) << "the description is built only for a failure";
  EXPECT_FALSE(call_guarded("shell", describe, [] { throw std::logic_error("bad path"); }));
  EXPECT_EQ(lines_, (std::vector<std::string>{"ERROR shell page-loaded hook failed: no page",
                                              "ERROR shell page-loaded hook failed",
                                              "ERROR shell custom protocol failed on vellumark://localhost/x: bad path"}));
}

TEST_F(GuardedCall, ALogThatThrowsDoesNotLetTheFailureOut) {
  // This replaces the collecting sink; previous_ still holds the one that TearDown restores.
  set_log_sink([](const LogRecord&) { throw std::runtime_error("disk full"); });
  EXPECT_FALSE(call_guarded("dialog", "releasing a closed dialog failed", [] { throw std::bad_alloc(); }));
}

}  // namespace
}  // namespace vellumark
