// The dispatcher: main-thread commands at once, task commands on the runtime, one answer each.
#include "src/commands/dispatch_command.hpp"

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace vellumark {
namespace {

// Owns a call's responder until the call is answered. Whatever path a command takes (a result,
// a throw, a task or callback dropped unrun), exactly one answer reaches the page.
class CallAnswer {
 public:
  CallAnswer(std::string_view name, std::shared_ptr<shell::Responder> responder)
      : name_(name), responder_(std::move(responder)) {}
  CallAnswer(const CallAnswer&) = delete;
  CallAnswer& operator=(const CallAnswer&) = delete;
  // Runs when the last shared holder lets go, for example when `start` drops its callback without
  // calling it. If nothing was sent by then, the page gets an error naming the command.
  ~CallAnswer() noexcept {
    if (!answered_.exchange(true)) {
      send(shell::CommandAnswer::of_error(fmt::format("{} ended without an answer", name_)));
    }
  }

  void answer(Result<Json> result) noexcept {
    // The exchange reads and sets the flag in one step, so of two threads answering at once only
    // one finds it false and sends. Later answers are dropped without a trace.
    if (answered_.exchange(true)) {
      return;
    }
    if (result) {
      send(shell::CommandAnswer::of_value(std::move(result).value()));
    } else {
      send(shell::CommandAnswer::of_error(result.error().message));
    }
  }

  // Rethrowing is how the exception's type is recovered: a std::exception gives its text, anything
  // else keeps the default reason. It goes through `answer`, so a command that answered and then
  // threw keeps its first answer.
  void fail(const std::exception_ptr& thrown) noexcept {
    std::string reason = "unknown exception";
    try {
      std::rethrow_exception(thrown);
    } catch (const std::exception& failure) {
      reason = failure.what();
    } catch (...) {
    }
    answer(make_error(fmt::format("{} failed: {}", name_, reason)));
  }

 private:
  void send(shell::CommandAnswer answer) noexcept {
    if (!responder_) {
      return;
    }
    try {
      responder_->respond(std::move(answer));
    } catch (...) {
      // The channel is gone; there is nobody left to tell.
    }
  }

  std::string name_;
  std::shared_ptr<shell::Responder> responder_;
  std::atomic<bool> answered_{false};
};

void run_command(const CommandSpec& spec, const CommandEnv& env, const Json& args,
                 const std::shared_ptr<CallAnswer>& answer) noexcept {
  try {
    if (spec.run != nullptr) {
      answer->answer(spec.run(args));
    } else {
      // The callback holds its own share of the answer, so `start` may return first and call it
      // later, from another thread too.
      spec.start(env, args, [answer](Result<Json> result) { answer->answer(std::move(result)); });
    }
  } catch (...) {
    answer->fail(std::current_exception());
  }
}

}  // namespace

bool dispatch_command(shell::CommandCall& call, const DispatchEnv& env) {
  const CommandSpec* spec = nullptr;
  for (const CommandSpec& candidate : env.commands) {
    if (candidate.name == call.name) {
      spec = &candidate;
      break;
    }
  }
  // Decided before a CallAnswer exists, because its destructor would answer a call that is left to
  // the caller.
  if (spec == nullptr) {
    return false;
  }
  auto answer = std::make_shared<CallAnswer>(spec->name, call.responder);
  if (env.page_paths != nullptr && *env.page_paths) {
    for (const PathArgument& path : command_path_arguments(spec->name, call.args)) {
      // The first refused path answers the call and the command never runs. The result is still
      // true, since the call has been dealt with.
      if (Status allowed = (*env.page_paths)(spec->name, path.path, path.access); !allowed) {
        answer->answer(allowed.error());
        return true;
      }
    }
  }
  // An empty check becomes null here, so a command that gets a non-null pointer can call it
  // directly.
  const CommandPathCheck* page_paths = env.page_paths != nullptr && *env.page_paths ? env.page_paths : nullptr;
  const CommandEnv command_env{env.app, page_paths};
  if (spec->mode == CommandMode::main_thread) {
    run_command(*spec, command_env, call.args, answer);
    return true;
  }
  runtime::Runtime& runtime = env.runtime != nullptr ? *env.runtime : runtime::shell_runtime();
  try {
    // The spec and arguments are copied because `call` is only borrowed and the task may run after
    // this function returns. `command_env` copies just pointers, so the application handle and the
    // path check must outlive the task.
    runtime.spawn([spec = *spec, command_env, args = call.args, answer] { run_command(spec, command_env, args, answer); });
  } catch (...) {
    answer->fail(std::current_exception());
  }
  return true;
}

shell::CommandHandler make_command_dispatcher(DispatchEnv env) {
  // The copy of `env` still points at the caller's runtime, command table and path check, which
  // must live as long as the handler.
  return [env](shell::CommandCall& call) { return dispatch_command(call, env); };
}

}  // namespace vellumark
