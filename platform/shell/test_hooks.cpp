// Test-only hooks; empty unless the build is a test build (VELLUMARK_TEST_HOOKS).
#include "platform/shell/test_hooks.hpp"

#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <thread>

namespace vellumark::shell {

namespace {

// Gives a page under test a service named "e2e" with which it steers and observes the application.
// The service's handler writes what the test wants into stores that live as long as the process
// (queued dialog answers, held command answers, a pause for tree moves, the last dialog), and
// application code meets the same stores through the free functions declared in the header. Each
// store has its own mutex, because the two sides may run on different threads. A hook's variable
// must be exactly "1"; "true" or an empty value leaves it off. Without the build macro the same
// functions do nothing, refuse or hand their argument back.
[[maybe_unused]] bool env_on(const char* name) {
  const char* value = g_getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace

#ifdef VELLUMARK_TEST_HOOKS

namespace {

struct DialogAnswerQueue {
  std::mutex mutex;
  std::deque<QueuedDialogAnswer> answers;
};

// The static is built on the first call, and the language makes that first call thread-safe, so
// neither side has to set the queue up before the other uses it. The other stores are reached the
// same way.
DialogAnswerQueue& dialog_answers() {
  static DialogAnswerQueue queue;
  return queue;
}

// A held call of one command: its answer waits here until the test lets it through.
struct HeldAnswer {
  std::mutex mutex;
  // Set by the first call that is caught and not cleared again, which makes a hold good for one
  // call only.
  bool arrived = false;
  bool released = false;
  std::optional<CommandAnswer> answer;
  // The page's own responder. Whoever delivers the answer moves it out under the mutex, so an
  // empty pointer after arrival means the answer has gone through.
  std::shared_ptr<Responder> page;
};

// This mutex guards the map alone; the state of a hold is guarded by the hold's own. Code here
// lets go of the map before it locks a hold, so the two are not nested and cannot deadlock.
// `std::less<>` lets `find` take a string_view without building a string.
struct AnswerHolds {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<HeldAnswer>, std::less<>> holds;
};

AnswerHolds& answer_holds() {
  static AnswerHolds holds;
  return holds;
}

class HoldingResponder final : public Responder {
 public:
  explicit HoldingResponder(std::shared_ptr<HeldAnswer> held) : held_(std::move(held)) {}
  // Stores the answer while the hold stands and forwards it once released. A second answer is
  // dropped: either one is already stored, or `page` has been moved out.
  void respond(CommandAnswer answer) override {
    std::shared_ptr<Responder> page;
    {
      std::lock_guard lock(held_->mutex);
      if (held_->answer || !held_->page) return;
      if (!held_->released) {
        held_->answer = std::move(answer);
        return;
      }
      page = std::move(held_->page);
    }
    // Sent after the lock has ended, so the page's responder does not run with the hold's mutex
    // taken.
    page->respond(std::move(answer));
  }

 private:
  std::shared_ptr<HeldAnswer> held_;
};

// Returns a shared pointer, so a caller can go on using the hold even when `release_held` takes it
// out of the map meanwhile.
std::shared_ptr<HeldAnswer> held_of(std::string_view command) {
  AnswerHolds& holds = answer_holds();
  std::lock_guard lock(holds.mutex);
  auto found = holds.holds.find(command);
  return found == holds.holds.end() ? nullptr : found->second;
}

// Works whichever comes first, the answer or the release. An answer already stored is sent from
// here; otherwise `released` makes the HoldingResponder pass it straight on when it comes. That
// also covers a call that looked the hold up just before it left the map and registers only
// afterwards.
void release_held(std::string_view command) {
  std::shared_ptr<HeldAnswer> held;
  {
    AnswerHolds& holds = answer_holds();
    std::lock_guard lock(holds.mutex);
    auto found = holds.holds.find(command);
    if (found == holds.holds.end()) return;
    held = found->second;
    holds.holds.erase(found);
  }
  std::shared_ptr<Responder> page;
  std::optional<CommandAnswer> answer;
  {
    std::lock_guard lock(held->mutex);
    held->released = true;
    if (held->answer) {
      answer = std::move(held->answer);
      page = std::move(held->page);
    }
  }
  // `page` is filled only together with `answer`, so the optional holds a value here.
  if (page) page->respond(std::move(*answer));
}

struct AnsweredDialog {
  std::mutex mutex;
  Json shown;
};

// Where the next tree move stops, asked for by the checks: after `after` changes it waits until
// resumed, or for `at_most` when given (a page killed meanwhile cannot resume it). Taken by the
// thread of the move and by the main thread that answers the checks.
struct MovePause {
  std::mutex mutex;
  std::condition_variable resumed;
  // Both the count to stop at and the sign that a pause is asked for: clearing it is what lets a
  // waiting move go on.
  std::optional<std::uint64_t> after;
  std::optional<std::chrono::milliseconds> at_most;
  bool paused = false;
  std::uint64_t changes = 0;
};

MovePause& move_pause() {
  static MovePause pause;
  return pause;
}

AnsweredDialog& answered_dialog() {
  static AnsweredDialog last;
  return last;
}

}  // namespace

// The hold is wrapped around the responder before the command runs, so the command itself answers
// as usual and does not know that it is held.
std::shared_ptr<Responder> hold_answer_if_asked(std::string_view command, std::shared_ptr<Responder> responder) {
  std::shared_ptr<HeldAnswer> held = held_of(command);
  if (!held) return responder;
  std::lock_guard lock(held->mutex);
  // Only the first call after the hold is set is held; later ones answer as usual.
  if (held->arrived) return responder;
  held->arrived = true;
  // Stored before the wrapper is handed out: a HoldingResponder without a page drops the answer it
  // is given.
  held->page = std::move(responder);
  return std::make_shared<HoldingResponder>(held);
}

// Stops on an exact match, not on reaching or passing the count. With `after` 3, changes 1 and 2
// return at once, 3 waits, and 4 runs through because the pause has been cleared by then.
void tree_move_changed(std::uint64_t changes) {
  MovePause& pause = move_pause();
  std::unique_lock lock(pause.mutex);
  pause.changes = changes;
  if (!pause.after || changes != *pause.after) return;
  pause.paused = true;
  // Checked under the lock before sleeping and after each wake-up, so a spurious wake-up does not
  // end the pause and a resume is not missed.
  const auto resumed = [&pause] { return !pause.after; };
  if (pause.at_most) {
    pause.resumed.wait_for(lock, *pause.at_most, resumed);
  } else {
    pause.resumed.wait(lock, resumed);
  }
  // Needed after a timeout, when nobody has cleared it; otherwise the pause would still be set for
  // a later move.
  pause.after.reset();
  pause.paused = false;
}

Status queue_dialog_answer(QueuedDialogAnswer answer) {
  if (!env_on("VELLUMARK_E2E_ECHO")) return make_error("dialog answers are queued only with VELLUMARK_E2E_ECHO=1");
  // Refers into `answer`, so it must not be read after the move into the queue below.
  const std::string& kind = answer.dialog;
  if (!kind.empty() && kind != "open" && kind != "save" && kind != "message" && kind != "confirm" && kind != "ask") {
    return make_error("no dialog is called `" + kind + "`");
  }
  DialogAnswerQueue& queue = dialog_answers();
  std::lock_guard lock(queue.mutex);
  queue.answers.push_back(std::move(answer));
  return ok_status();
}

// Hands out answers in the order they were queued, without looking at the kind each is meant for;
// that comparison is the caller's.
std::optional<QueuedDialogAnswer> take_queued_dialog_answer() {
  DialogAnswerQueue& queue = dialog_answers();
  std::lock_guard lock(queue.mutex);
  if (queue.answers.empty()) return std::nullopt;
  QueuedDialogAnswer oldest = std::move(queue.answers.front());
  queue.answers.pop_front();
  return oldest;
}

void remember_answered_dialog(Json shown) {
  AnsweredDialog& last = answered_dialog();
  std::lock_guard lock(last.mutex);
  last.shown = std::move(shown);
}

void add_test_hooks(Builder& builder) {
  if (env_on("VELLUMARK_E2E_ECHO")) {
    // The service's "emit" needs the application, which exists only once the builder has built it.
    static App* running = nullptr;
    builder.on_ready([](App& app) { running = &app; });
    // Until `running` is set, "emit", "window" and "window_manager_close" fall through to the last
    // branch and are rejected as unknown, as is "window" for a label that has no window.
    builder.service(Service{"e2e", "", [](std::string_view command, CommandCall& call) {
                              if (command == "echo") {
                                call.responder->respond(CommandAnswer::of_bytes(std::move(call.body)));
                              } else if (command == "emit" && running != nullptr) {
                                // From another thread, as a service's worker would.
                                std::thread([app = running, args = call.args, responder = call.responder] {
                                  // The thread is detached and may outlast the handler, so it
                                  // works on its own captures and not on `call`. Resolving comes
                                  // second: once the page has its answer, `emit` has returned.
                                  app->emit(args.value("event", ""), args.value("payload", Json()));
                                  responder->resolve(nullptr);
                                }).detach();
                              } else if (command == "window" && running != nullptr &&
                                         running->window(call.window_label) != nullptr) {
                                Window& window = *running->window(call.window_label);
                                WindowSize size = window.inner_size();
                                call.responder->resolve(Json{{"label", window.label()},
                                                             {"decorated", window.is_decorated()},
                                                             {"visible", window.is_visible()},
                                                             {"width", size.width},
                                                             {"height", size.height}});
                              } else if (command == "window_manager_close" && running != nullptr) {
                                // The close button of the window manager: a delete event on the
                                // toplevel, sent once this call has been answered.
                                call.responder->resolve(nullptr);
                                // Carries the label, not the window: the window may be gone when
                                // the main loop gets here, so it is looked up again.
                                post_to_main([app = running, label = call.window_label] {
                                  if (Window* window = app->window(label); window != nullptr && window->gtk_window()) {
                                    gtk_window_close(GTK_WINDOW(window->gtk_window()));
                                  }
                                });
                              } else if (command == "last_dialog") {
                                AnsweredDialog& last = answered_dialog();
                                std::lock_guard lock(last.mutex);
                                call.responder->resolve(last.shown);
                              } else if (command == "answer_dialog") {
                                auto choice = call.args.find("answer");
                                // Only a missing `answer` is refused; one that is present but null
                                // is queued as the choice.
                                if (choice == call.args.end()) {
                                  call.responder->reject("answer_dialog needs an `answer`");
                                  return;
                                }
                                auto dialog = call.args.find("dialog");
                                // A `dialog` that is missing or not a string becomes the empty
                                // kind, which stands for whichever dialog comes.
                                const bool named = dialog != call.args.end() && dialog->is_string();
                                Status queued = queue_dialog_answer({named ? dialog->get<std::string>() : "", *choice});
                                queued ? call.responder->resolve(nullptr) : call.responder->reject(queued.error().message);
                              } else if (command == "pause_moves") {
                                auto after = call.args.find("after");
                                // A negative, fractional or quoted count, such as -1, 2.5 or "3",
                                // is refused here.
                                if (after == call.args.end() || !after->is_number_unsigned()) {
                                  call.responder->reject("pause_moves needs an `after` count");
                                  return;
                                }
                                auto at_most = call.args.find("at_most_ms");
                                MovePause& pause = move_pause();
                                std::lock_guard lock(pause.mutex);
                                pause.after = after->get<std::uint64_t>();
                                // Cleared first so that the limit of an earlier pause does not
                                // carry over. An `at_most_ms` that is not an unsigned number is
                                // ignored, and the move then waits until resumed.
                                pause.at_most.reset();
                                if (at_most != call.args.end() && at_most->is_number_unsigned()) {
                                  pause.at_most = std::chrono::milliseconds(at_most->get<std::uint64_t>());
                                }
                                // Without this, "move_paused" would report the count of an earlier
                                // move until the next one makes a change.
                                pause.changes = 0;
                                call.responder->resolve(nullptr);
                              } else if (command == "move_paused") {
                                MovePause& pause = move_pause();
                                std::lock_guard lock(pause.mutex);
                                // After a pause set with `after` 2, this gives false and 0 before
                                // the move starts, false and 1 after its first change, and true
                                // and 2 while it waits.
                                call.responder->resolve(Json{{"paused", pause.paused}, {"changes", pause.changes}});
                              } else if (command == "resume_moves") {
                                MovePause& pause = move_pause();
                                {
                                  std::lock_guard lock(pause.mutex);
                                  // Cleared under the mutex, so the change cannot fall between the
                                  // waiting thread's check and its sleep; the notification then
                                  // wakes it to check again.
                                  pause.after.reset();
                                }
                                pause.resumed.notify_all();
                                call.responder->resolve(nullptr);
                              } else if (command == "hold_answer" || command == "held_answer" || command == "release_answer") {
                                const std::string held_command = call.args.value("command", "");
                                if (held_command.empty()) {
                                  call.responder->reject(std::string(command) + " needs a `command`");
                                } else if (command == "hold_answer") {
                                  AnswerHolds& holds = answer_holds();
                                  std::lock_guard lock(holds.mutex);
                                  // Setting a hold again puts a fresh one in its place, so the
                                  // next call is caught even if the earlier hold was used up.
                                  // Releasing reaches only the newest, so release a caught call
                                  // before setting its hold anew.
                                  holds.holds[held_command] = std::make_shared<HeldAnswer>();
                                  call.responder->resolve(nullptr);
                                } else if (command == "held_answer") {
                                  // With no hold set, and equally after its release, both values
                                  // are false; a test has to ask before it releases.
                                  std::shared_ptr<HeldAnswer> held = held_of(held_command);
                                  bool arrived = false;
                                  bool answered = false;
                                  if (held) {
                                    std::lock_guard lock(held->mutex);
                                    arrived = held->arrived;
                                    answered = held->answer.has_value();
                                  }
                                  call.responder->resolve(Json{{"arrived", arrived}, {"answered", answered}});
                                } else {
                                  // A stored answer goes to its page before this call resolves.
                                  // Releasing a command that has no hold is no error.
                                  release_held(held_command);
                                  call.responder->resolve(nullptr);
                                }
                              } else {
                                call.responder->reject("unknown e2e command " + std::string(command));
                              }
                            }});
  }
  if (env_on("VELLUMARK_CRASH_AFTER_FIRST_PAGE")) {
    // A crash of the running application, for the crash reporter's end-to-end test.
    builder.on_page_loaded([](Window&, std::string_view) { std::raise(SIGSEGV); });
  }
  if (env_on("VELLUMARK_EXIT_AFTER_FIRST_PAGE")) {
    builder.on_page_loaded([](Window&, std::string_view) {
      // `_exit` runs no exit handlers or static destructors and does not flush stdio, so buffered
      // output would be lost without this.
      std::fflush(stdout);
      _exit(0);
    });
  }
}

bool is_test_service_call(std::string_view name) {
  // The prefix is 11 characters long, so "plugin:e2e|echo" matches; a shorter name is compared
  // whole and does not.
  return env_on("VELLUMARK_E2E_ECHO") && name.substr(0, 11) == "plugin:e2e|";
}

#else

void add_test_hooks(Builder&) {}
// Hands the call's own responder back, so callers need no build check of their own.
std::shared_ptr<Responder> hold_answer_if_asked(std::string_view, std::shared_ptr<Responder> responder) { return responder; }
void tree_move_changed(std::uint64_t) {}
bool is_test_service_call(std::string_view) { return false; }
// An error and not a silent success, so a test run against the wrong build learns of it at once.
Status queue_dialog_answer(QueuedDialogAnswer) { return make_error("this build has no test hooks"); }
std::optional<QueuedDialogAnswer> take_queued_dialog_answer() { return std::nullopt; }
void remember_answered_dialog(Json) {}

#endif

}  // namespace vellumark::shell
