// Blocking command invocation for tools and tests, through the real dispatcher.
#include "src/commands/command_invoke.hpp"

#include <future>
#include <memory>
#include <mutex>

#include "src/commands/dispatch_command.hpp"

namespace vellumark {
namespace {

// Runs a command through the dispatcher and blocks the calling thread until an answer arrives. The
// responder passes the first answer into a future and ignores later ones, since a promise can be
// set only once. The answer then becomes a JSON value, binary JSON or an error.
class BlockingResponder final : public shell::Responder {
 public:
  void respond(shell::CommandAnswer answer) override {
    std::call_once(once_, [&] { answer_.set_value(std::move(answer)); });
  }
  std::future<shell::CommandAnswer> answer() { return answer_.get_future(); }

 private:
  std::once_flag once_;
  std::promise<shell::CommandAnswer> answer_;
};

}  // namespace

Result<Json> invoke_command_blocking(std::string_view name, const Json& args) {
  auto responder = std::make_shared<BlockingResponder>();
  auto answer = responder->answer();
  shell::CommandCall call{std::string(name), args, {}, "main", true, responder};
  if (!dispatch_command(call, DispatchEnv{})) {
    return make_error(command_not_found_text(name));
  }
  // Both references held here go before the wait: if the last other holder drops the responder
  // unanswered, the promise breaks and get() throws instead of waiting forever.
  call.responder.reset();
  responder.reset();
  shell::CommandAnswer answered = answer.get();
  switch (answered.kind) {
    case shell::CommandAnswer::Kind::value: return std::move(answered.value);
    case shell::CommandAnswer::Kind::bytes: return Json::binary(std::move(answered.bytes));
    case shell::CommandAnswer::Kind::error: break;
  }
  return make_error(std::move(answered.error));
}

}  // namespace vellumark
