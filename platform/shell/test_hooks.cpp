// Test-only hooks; empty unless the build is a test build (VELLUMARK_TEST_HOOKS).
#include "platform/shell/test_hooks.hpp"

#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace vellumark::shell {

namespace {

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

DialogAnswerQueue& dialog_answers() {
  static DialogAnswerQueue queue;
  return queue;
}

}  // namespace

Status queue_dialog_answer(QueuedDialogAnswer answer) {
  if (!env_on("VELLUMARK_E2E_ECHO")) return make_error("dialog answers are queued only with VELLUMARK_E2E_ECHO=1");
  const std::string& kind = answer.dialog;
  if (!kind.empty() && kind != "open" && kind != "save" && kind != "message" && kind != "confirm" && kind != "ask") {
    return make_error("no dialog is called `" + kind + "`");
  }
  DialogAnswerQueue& queue = dialog_answers();
  std::lock_guard lock(queue.mutex);
  queue.answers.push_back(std::move(answer));
  return ok_status();
}

std::optional<QueuedDialogAnswer> take_queued_dialog_answer() {
  DialogAnswerQueue& queue = dialog_answers();
  std::lock_guard lock(queue.mutex);
  if (queue.answers.empty()) return std::nullopt;
  QueuedDialogAnswer oldest = std::move(queue.answers.front());
  queue.answers.pop_front();
  return oldest;
}

void add_test_hooks(Builder& builder) {
  if (env_on("VELLUMARK_E2E_ECHO")) {
    // The service's "emit" needs the application, which exists only once the builder has built it.
    static App* running = nullptr;
    builder.on_ready([](App& app) { running = &app; });
    builder.service(Service{"e2e", "", [](std::string_view command, CommandCall& call) {
                              if (command == "echo") {
                                call.responder->respond(CommandAnswer::of_bytes(std::move(call.body)));
                              } else if (command == "emit" && running != nullptr) {
                                // From another thread, as a service's worker would.
                                std::thread([app = running, args = call.args, responder = call.responder] {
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
                                post_to_main([app = running, label = call.window_label] {
                                  if (Window* window = app->window(label); window != nullptr && window->gtk_window()) {
                                    gtk_window_close(GTK_WINDOW(window->gtk_window()));
                                  }
                                });
                              } else if (command == "answer_dialog") {
                                auto choice = call.args.find("answer");
                                if (choice == call.args.end()) {
                                  call.responder->reject("answer_dialog needs an `answer`");
                                  return;
                                }
                                auto dialog = call.args.find("dialog");
                                const bool named = dialog != call.args.end() && dialog->is_string();
                                Status queued = queue_dialog_answer({named ? dialog->get<std::string>() : "", *choice});
                                queued ? call.responder->resolve(nullptr) : call.responder->reject(queued.error().message);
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
      std::fflush(stdout);
      _exit(0);
    });
  }
}

bool is_test_service_call(std::string_view name) {
  return env_on("VELLUMARK_E2E_ECHO") && name.substr(0, 11) == "plugin:e2e|";
}

#else

void add_test_hooks(Builder&) {}
bool is_test_service_call(std::string_view) { return false; }
Status queue_dialog_answer(QueuedDialogAnswer) { return make_error("this build has no test hooks"); }
std::optional<QueuedDialogAnswer> take_queued_dialog_answer() { return std::nullopt; }

#endif

}  // namespace vellumark::shell
