// Registration of the pages' services, in the order their page scripts must run.
#include "src/startup/build_services.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/log/log_sink.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/app_paths.hpp"
#include "platform/shell/services/clipboard_service.hpp"
#include "platform/shell/services/dialog_answer.hpp"
#include "platform/shell/services/dialog_service.hpp"
#include "platform/shell/services/fs_service.hpp"
#include "platform/shell/services/log_service.hpp"
#include "platform/shell/services/opener_service.hpp"
#include "platform/shell/services/os_service.hpp"
#include "platform/shell/services/path_service.hpp"
#include "platform/shell/services/process_service.hpp"
#include "platform/shell/test_hooks.hpp"
#include "platform/shell/window_services.hpp"
#include "platform/updater/updater_service.hpp"

namespace vellumark {

struct ServicesState {
  shell::App* app = nullptr;  // set once the builder has built it; main thread only
  shell::FsScope scope;
  shell::KnownFolders folders;
};

namespace {

using shell::CommandAnswer;
using shell::CommandCall;
using shell::Service;

void answer(CommandCall& call, CommandAnswer result) { call.responder->respond(std::move(result)); }

void answer(CommandCall& call, Result<Json> result) {
  result ? call.responder->resolve(std::move(*result)) : call.responder->reject(result.error().message);
}

// The end-to-end checks pause tree moves through the test hooks; without them nothing is called.
const shell::FsServiceHooks& fs_hooks() {
  static const shell::FsServiceHooks hooks{shell::tree_move_changed};
  return hooks;
}

// Runs a file-system command on the shell's runtime and answers from there. A runtime that
// cannot take the task leaves the command on this thread, which is slower to the window, not wrong.
void call_off_the_main_thread(const std::shared_ptr<ServicesState>& state, std::string_view command,
                              CommandCall& call) {
  auto body = std::make_shared<std::vector<std::uint8_t>>(std::move(call.body));
  auto run = [state, command = std::string(command), args = call.args, body, responder = call.responder]() noexcept {
    try {
      responder->respond(shell::call_fs_service(state->scope, command, args, *body, fs_hooks()));
    } catch (...) {
      // The channel is gone, or the answer could not be made; a dropped responder rejects the call.
    }
  };
  try {
    runtime::shell_runtime().spawn(run);
  } catch (...) {
    run();
  }
}

CommandAnswer not_supported(std::string_view service, std::string_view command) {
  return CommandAnswer::of_error(fmt::format("plugin:{}|{} is not supported on this platform", service, command));
}

// The window a command is about: the one named by `label`, else the caller's own.
shell::Window* target_window(const ServicesState& state, const CommandCall& call) {
  if (state.app == nullptr) return nullptr;
  auto label = call.args.find("label");
  if (label != call.args.end() && label->is_string()) return state.app->window(label->get<std::string>());
  return state.app->window(call.window_label);
}

std::string home_folder() {
  auto home = shell::home_dir();
  return home ? home->string() : std::string();
}

// Exit and restart come after the call's answer is on its way, so the page is not left waiting
// on a process that is gone.
void after_answer(std::function<void()> work) {
  shell::post_to_main([work = std::move(work)] { shell::post_to_main(work); });
}

// A restart runs the file the application was installed as, so that after an update it starts
// the new version; the running image is the fallback only when that file was never resolved.
shell::ProcessControl process_control(std::vector<std::string> arguments, std::string executable) {
  if (executable.empty()) executable = "/proc/self/exe";
  return shell::ProcessControl{
      [](int code) {
        after_answer([code] {
          std::fflush(nullptr);
          _exit(code);
        });
      },
      [arguments = std::move(arguments), executable = std::move(executable)] {
        after_answer([arguments, executable] {
          std::fflush(nullptr);
          const std::string reason = shell::restart_process(executable, arguments);
          log_error("process", "restart failed: {}", reason);
        });
      }};
}

Result<Json> event_name(const Json& args, std::string_view command) {
  auto event = args.find("event");
  if (event == args.end() || !event->is_string() || event->get_ref<const std::string&>().empty()) {
    return make_error(fmt::format("invalid args `event` for command `{}`: expected a non-empty string", command));
  }
  return *event;
}

CommandAnswer call_event_service(const ServicesState& state, std::string_view command, const Json& args) {
  if (command == "listen" || command == "unlisten") {
    // Listeners live in the page (window.__SHELL__.listen), which the native side calls directly.
    return CommandAnswer::of_error(
        fmt::format("plugin:event|{} is answered in the page: use window.__SHELL__.{}", command, command));
  }
  if (command != "emit" && command != "emit_to") return not_supported("event", command);
  auto event = event_name(args, command);
  if (!event) return CommandAnswer::of_error(event.error().message);
  const Json payload = args.contains("payload") ? args["payload"] : Json(nullptr);
  if (state.app == nullptr) return CommandAnswer::of_error("the application is not running");
  if (command == "emit") {
    state.app->emit(event->get<std::string>(), payload);
    return CommandAnswer::of_value(nullptr);
  }
  // The target is a window label, or {kind, label}.
  auto target = args.find("target");
  std::string label;
  if (target != args.end() && target->is_string()) label = target->get<std::string>();
  if (target != args.end() && target->is_object()) label = target->value("label", "");
  shell::Window* window = state.app->window(label);
  if (window == nullptr) return CommandAnswer::of_error(fmt::format("no window labelled `{}`", label));
  window->emit(event->get<std::string>(), payload);
  return CommandAnswer::of_value(nullptr);
}

// In a test build a queued answer stands in for the user: no dialog is shown, and the picks are
// granted exactly as the shown dialog would grant them.
Result<Json> answer_queued_dialog(ServicesState& state, std::string_view command, const Json& args,
                                  const shell::QueuedDialogAnswer& queued) {
  if (!queued.dialog.empty() && queued.dialog != command) {
    return make_error(fmt::format("the queued dialog answer is for a {} dialog, not for {}", queued.dialog, command));
  }
  const Json options = shell::dialog_options(args);
  if (command == "message" || command == "confirm" || command == "ask") {
    const shell::DialogButtons buttons = shell::dialog_buttons(command, options);
    auto text = [&](const char* key) {
      auto it = options.find(key);
      return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    shell::remember_answered_dialog(Json{{"dialog", std::string(command)},
                                         {"title", text("title")},
                                         {"message", text("message")},
                                         {"ok", buttons.ok},
                                         {"cancel", buttons.cancel}});
  }
  return shell::answer_without_showing(state.scope, command, options, queued.choice);
}

// The shell's own services that this platform does not offer: their calls pass the permission
// set and are then told so, rather than finding no service at all.
Service unsupported_service(std::string name) {
  return Service{name, "", [name](std::string_view command, CommandCall& call) {
                   answer(call, not_supported(name, command));
                 }};
}

}  // namespace

shell::ScopeFolders application_scope_folders(const std::string& identifier) {
  // The shell's own folders come from the same functions, so a scope never names other folders
  // than the ones the application writes; one that cannot be worked out stays empty.
  auto text_of = [](const Result<std::filesystem::path>& folder) {
    return folder ? folder->string() : std::string();
  };
  std::string app_data = text_of(shell::roaming_app_data_dir(identifier));
  std::string download;
  if (auto usable = shell::download_dir(app_data)) {
    download = usable->string();
  } else {
    // A folder that cannot be made is no risk in a scope: there is nothing below it to reach.
    log_warn("shell", "{}", usable.error().message);
    if (auto home = shell::home_dir()) download = (*home / "Downloads").string();
  }
  return shell::ScopeFolders{std::move(app_data), text_of(shell::local_app_data_dir(identifier)), std::move(download)};
}

Result<ServiceSet> make_services(ServicesSettings settings) {
  if (settings.policy == nullptr) return make_error("build_services needs the permission set");
  auto scope = shell::FsScope::create(*settings.policy, settings.folders);
  if (!scope) return scope.error();
  auto state = std::shared_ptr<ServicesState>(new ServicesState{
      nullptr, std::move(*scope),
      shell::KnownFolders{settings.folders.app_data, settings.folders.app_local_data, settings.folders.download,
                          shell::temp_dir().string(), home_folder()}});

  ServiceSet set;
  set.state = state;
  std::vector<Service>& services = set.services;
  services.push_back(Service{"os", shell::os_page_script(shell::current_os_facts()),
                             [](std::string_view command, CommandCall& call) {
                               answer(call, shell::call_os_service(command, call.args));
                             }});
  services.push_back(Service{"dialog", std::string(shell::dialog_page_script()),
                             [state](std::string_view command, CommandCall& call) {
                               if (auto queued = shell::take_queued_dialog_answer()) {
                                 return answer(call, answer_queued_dialog(*state, command, call.args, *queued));
                               }
                               shell::call_dialog_service_on(target_window(*state, call), state->scope, command,
                                                             call.args, call.responder);
                             }});
  services.push_back(Service{"shell", std::string(shell::opener_page_script()),
                             [](std::string_view command, CommandCall& call) {
                               answer(call, shell::call_opener_service(command, call.args));
                             }});
  services.push_back(Service{"fs", "", [state](std::string_view command, CommandCall& call) {
                               if (shell::is_long_fs_command(command, call.args)) {
                                 // The window keeps answering while a large or slow file is read or
                                 // written or a tree moved, and the two files of a save are written
                                 // side by side.
                                 call_off_the_main_thread(state, command, call);
                                 return;
                               }
                               answer(call, shell::call_fs_service(state->scope, command, call.args, call.body, fs_hooks()));
                             }});
  services.push_back(Service{"clipboard-manager", "", [](std::string_view command, CommandCall& call) {
                               shell::call_clipboard_service(command, call.args, call.responder);
                             }});
  const std::string installed_executable = settings.updater.installed_executable.string();
  auto update_service = std::make_shared<updater::UpdaterService>(
      std::move(settings.updater), [state](const std::string& label, const std::string& event, const Json& payload) {
        shell::post_to_main([state, label, event, payload] {
          if (shell::Window* window = state->app != nullptr ? state->app->window(label) : nullptr) {
            window->emit(event, payload);
          }
        });
      });
  services.push_back(Service{"updater", "", [update_service](std::string_view command, CommandCall& call) {
                               update_service->call(command, call);
                             }});
  services.push_back(Service{"process", "",
                             [control = process_control(std::move(settings.arguments), installed_executable)](
                                 std::string_view command, CommandCall& call) {
                               answer(call, shell::call_process_service(control, command, call.args));
                             }});
  services.push_back(Service{"log", "", [](std::string_view command, CommandCall& call) {
                               answer(call, shell::call_log_service(command, call.args));
                             }});
  // The error-report bridge joins here once its client is handed over; without one there is no
  // "sentry" service and the pages' reports go nowhere.
  if (settings.error_reports) {
    ErrorReportBridge bridge = std::move(*settings.error_reports);
    std::string script = bridge.page_script;
    services.push_back(Service{"sentry", std::move(script),
                               [bridge = std::move(bridge)](std::string_view command, CommandCall& call) {
                                 if (command == "envelope") return answer(call, bridge.envelope(call.args, call.body));
                                 if (command == "breadcrumb") return answer(call, bridge.breadcrumb(call.args));
                                 answer(call, not_supported("sentry", command));
                               }});
  }

  // The shell's own services.
  std::string app_script = settings.page_config.is_object() ? shell::app_page_script(settings.page_config) : "";
  services.push_back(Service{"app", std::move(app_script), [info = std::move(settings.app)](std::string_view command, CommandCall& call) {
                               answer(call, shell::call_app_service(info, command));
                             }});
  services.push_back(Service{"path", "", [state](std::string_view command, CommandCall& call) {
                               answer(call, shell::call_path_service(state->folders, command, call.args));
                             }});
  services.push_back(Service{"event", "", [state](std::string_view command, CommandCall& call) {
                               answer(call, call_event_service(*state, command, call.args));
                             }});
  services.push_back(Service{"window", "", [state](std::string_view command, CommandCall& call) {
                               shell::Window* window = target_window(*state, call);
                               if (window == nullptr) {
                                 return answer(call, CommandAnswer::of_error(
                                                         fmt::format("plugin:window|{}: no such window", command)));
                               }
                               if (shell::call_page_recovery_on(*window, command, call)) return;
                               answer(call, shell::call_window_service_on(*window, command, call.args));
                             }});
  for (const char* name : {"webview", "menu", "tray", "resources"}) services.push_back(unsupported_service(name));

  set.guard = [policy = settings.policy](const CommandCall& call) -> Status {
    if (shell::is_test_service_call(call.name)) return ok_status();
    return shell::check_service_call(*policy, call.name, shell::CallOrigin{call.window_label, call.local_page});
  };
  set.asset_scope = [state](std::string_view path) { return state->scope.asset_allowed(path); };
  set.command_paths = [state](std::string_view command, std::string_view path, shell::FsAccess access) {
    return state->scope.check_command_path(command, path, access);
  };
  return set;
}

Result<decltype(ServiceSet::command_paths)> build_services(shell::Builder& builder, ServicesSettings settings) {
  auto set = make_services(std::move(settings));
  if (!set) return set.error();
  for (Service& service : set->services) builder.service(std::move(service));
  builder.service_guard(std::move(set->guard));
  builder.asset_scope(std::move(set->asset_scope));
  std::shared_ptr<ServicesState> state = set->state;
  builder.on_built([state](shell::App& app) { state->app = &app; });
  builder.on_ready([state](shell::App& app) {
    for (const std::string& label : app.window_labels()) {
      shell::Window* window = app.window(label);
      shell::watch_window_size_of(window, [state, label](int width, int height) {
        if (shell::Window* resized = state->app != nullptr ? state->app->window(label) : nullptr) {
          resized->emit(WINDOW_RESIZED_EVENT, Json{{"width", width}, {"height", height}});
        }
      });
    }
  });
  return std::move(set->command_paths);
}

}  // namespace vellumark
