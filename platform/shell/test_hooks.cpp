// Test-only hooks; empty unless the build has its tests on.
#include "platform/shell/test_hooks.hpp"

#include <glib.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

namespace vellumark::shell {

namespace {

[[maybe_unused]] bool env_on(const char* name) {
  const char* value = g_getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace

#ifdef VELLUMARK_TEST_HOOKS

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

#endif

}  // namespace vellumark::shell
