// The main body: the start-up order of the process and its fatal ends.
#include "src/startup/startup.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "config/builtin_config.hpp"
#include "platform/log/log_sink.hpp"
#include "platform/shell/access_policy.hpp"
#include "platform/shell/app.hpp"
#include "platform/shell/app_paths.hpp"
#include "platform/shell/single_instance.hpp"
#include "platform/shell/test_hooks.hpp"
#include "platform/reporting/bridge.hpp"
#include "platform/updater/install.hpp"
#include "src/startup/build_services.hpp"
#include "src/startup/crash_reporter.hpp"
#include "src/commands/dispatch_command.hpp"
#include "src/commands/pending_temporaries.hpp"
#include "src/commands/window_commands.hpp"
#include "src/startup/error_reporting.hpp"
#include "src/startup/fatal.hpp"
#include "platform/log/glib_log_bridge.hpp"
#include "src/startup/launch_restart.hpp"
#include "src/startup/native_log.hpp"
#include "src/startup/page_lost_texts.hpp"
#include "src/startup/setup_app.hpp"
#include "src/startup/shell_app_handle.hpp"

namespace vellumark::embedded {
std::string_view error_report_bridge_page_script();
}

namespace vellumark {
namespace {

// How long a fatal end waits for its report to leave.
constexpr std::chrono::milliseconds FATAL_REPORT_FLUSH_LIMIT{2'000};

// The running application as the command dispatcher sees it: filled by the set-up hook, before
// any page can call a command. Main thread only.
struct RunningApp {
  std::unique_ptr<ShellAppHandle> handle;
  CommandPathCheck page_paths;  // set with the services, before the application is built
};

// Step 2: the error-reporting client (release "app@1.0.8", every event sampled, at most 100
// breadcrumbs, the machine name scrubbed before sending, a release-health session started with
// it). It lives until the process ends. Fatal ends and failed tasks are captured as fatal events;
// a fatal end waits for its event to be sent before the process goes.
std::shared_ptr<reporting::Client> start_reporting() {
  std::shared_ptr<reporting::Client> client = start_error_reporting();
  set_fatal_hook([client](std::string_view message) {
    client->capture_message(message, "fatal");
    client->flush(FATAL_REPORT_FLUSH_LIMIT);
  });
  runtime::set_task_failure_hook([client](std::string_view message) {
    client->capture_message(message, "fatal");
    client->flush(FATAL_REPORT_FLUSH_LIMIT);
  });
  return client;
}

// Step 4: the set-up hook and the command dispatcher; the services join them once the
// permission set they are checked against has been built (step 5).
void attach_handlers(shell::Builder& builder, const std::shared_ptr<RunningApp>& running) {
  shell::add_test_hooks(builder);
  builder.setup([running](shell::App& app) {
    running->handle = std::make_unique<ShellAppHandle>(app);
    return setup_app(*running->handle);
  });
  // The shell has no native menus, so handle_menu_event has no event source to be attached to.
  builder.command_handler([running](shell::CommandCall& call) {
    return dispatch_command(call, DispatchEnv{nullptr, running->handle.get(), application_commands(),
                                              &running->page_paths});
  });
  // A packaging run or an unpack goes on when its page dies; the page loaded next says how it ended.
  builder.keep_answers_for_next_page({"package_pack", "decompress_zip_file", "decompress_addon_zip_file",
                                      "copy_folder_command"});
}

// The update settings, with the executable resolved now: once an update has replaced it, the
// running image is no longer the file that a restart must start.
updater::UpdaterConfig updater_config(const ApplicationContext& context) {
  updater::UpdaterConfig config;
  config.endpoints = context.config.updater.endpoints;
  config.public_key = context.config.updater.public_key;
  config.current_version = context.config.version;
  if (auto executable = updater::resolve_installed_executable()) {
    config.installed_executable = std::move(*executable);
  } else {
    log_error("updater", "{}", executable.error().message);
  }
  return config;
}

// The services in their order: "os", "dialog", "shell", "fs", "clipboard-manager", "updater",
// "process", "log", "sentry" (the error-report bridge over `client`), then the shell's own.
void register_services(shell::Builder& builder, RunningApp& running, const ApplicationContext& context,
                       const std::shared_ptr<reporting::Client>& client, int argc, char** argv) {
  ErrorReportBridge bridge{
      reporting::bridge_page_script(embedded::error_report_bridge_page_script(), false),
      [client](const Json& args, std::span<const std::uint8_t> body) {
        return reporting::bridge_envelope(*client, args, body);
      },
      [client](const Json& args) { return reporting::bridge_breadcrumb(*client, args); }};
  ServicesSettings services{
      {context.config.product_name, context.config.version, context.config.identifier, std::nullopt},
      context.access_policy,
      application_scope_folders(context.config.identifier),
      std::vector<std::string>(argv, argv + argc),
      std::move(bridge),
      Json{{"updateHost", context.page_hosts.update},
           {"uuidHost", context.page_hosts.uuid},
           {"errorReports", client->enabled()},
           // A page reloaded after its web process died tells what this process made from what
           // an earlier run left by this time, not by its own load.
           {"startedAt", std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count()}},
      updater_config(context)};
  auto built = build_services(builder, std::move(services));
  if (!built) {
    fatal_exit(std::string(RUN_FAILED_TEXT) + ": " + built.error().message);
  }
  running.page_paths = std::move(*built);
}

shell::AppConfig shell_config(const ApplicationContext& context, bool automation) {
  shell::AppConfig config;
  config.product_name = context.config.product_name;
  config.version = context.config.version;
  config.identifier = context.config.identifier;
  config.windows = context.config.windows;
  for (const std::string& endpoint : context.config.updater.endpoints) {
    const std::size_t host_end = endpoint.find('/', endpoint.find("://") + 3);
    config.cors_allowlist.push_back(endpoint.substr(0, host_end) + "/*");
  }
  // The pages fetch from the UUID service themselves, as they do from the update service.
  if (!context.page_hosts.uuid.empty()) config.cors_allowlist.push_back(context.page_hosts.uuid + "/*");
  config.window_icon_rgba = context.window_icon;
  config.automation = automation;
  return config;
}

// The log facility becomes the process's logger as the application starts; a folder or file that
// cannot be made fails the start.
void start_native_log(const ApplicationContext& context, const std::string& file_name) {
  auto local = shell::local_app_data_dir(context.config.identifier);
  if (!local) {
    fatal_exit(std::string(RUN_FAILED_TEXT) + ": " + local.error().message);
  }
  auto log = NativeLog::open(NativeLogOptions{*local / "logs", file_name});
  if (!log) {
    fatal_exit(std::string(RUN_FAILED_TEXT) + ": " + log.error().message);
  }
  set_log_sink(native_log_sink(std::move(*log)));
  route_toolkit_log_to_log_sink();
}

// Two applications on one data folder would remove and overwrite each other's projects and
// settings. Without a data folder there is nothing to hold; a folder that can be held neither by
// its lock file nor by its socket may be another start's, and is an error.
Result<std::unique_ptr<shell::InstanceClaim>> claim_instance(const ApplicationContext& context) {
  auto folder = shell::roaming_app_data_dir(context.config.identifier);
  if (!folder) {
    log_warn("startup", "running without the one-application check: {}", folder.error().message);
    return std::unique_ptr<shell::InstanceClaim>();
  }
  return shell::claim_data_folder(*folder);
}

void sweep_left_temporaries(const ApplicationContext& context) {
  if (auto folder = shell::roaming_app_data_dir(context.config.identifier)) {
    sweep_pending_temporaries(pending_temporaries_folder(*folder));
  }
}

}  // namespace

std::unique_ptr<runtime::Runtime> build_main_runtime(std::size_t workers) {
  auto built = runtime::Runtime::create(workers);
  if (!built) {
    fatal_exit(std::string(RUNTIME_FAILED_TEXT) + ": " + built.error().message);
  }
  return std::move(*built);
}

int run_main(int argc, char** argv) {
  // 1. The runtime of the main body; the commands use the shell's own runtime.
  const auto main_runtime = build_main_runtime();

  // 3 comes first for the watcher: a process started as the crash watcher serves the crash
  // channel with its own client (no release-health session) and ends there.
  if (auto channel = crash_watcher_channel(argc, argv)) {
    return run_crash_watcher(*channel);
  }

  // 2 and 3. Error reporting, then the crash reporter; a watcher that cannot be started or
  // reached is logged and the application runs on without it.
  const auto reporting = start_reporting();
  const auto crash_reporter = start_crash_reporter(*reporting);

  // 4. The builder with the services and handlers; the log file is named by this moment.
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    automation = automation || std::strcmp(argv[i], "--automation") == 0;
  }
  const std::string log_file_name = native_log_file_name(std::chrono::system_clock::now());
  auto running = std::make_shared<RunningApp>();
  shell::Builder builder;
  attach_handlers(builder, running);

  // 5. The application context, once, on a thread with an 8 MiB stack.
  const ApplicationContext context = build_on_context_thread<ApplicationContext>(create_app_context);
  register_services(builder, *running, context, reporting, argc, argv);

  // One application per data folder: a later start brings the running one to the front and ends.
  auto claimed = claim_instance(context);
  if (!claimed) {
    std::fprintf(stderr, "Vellumark cannot make sure that it alone runs on its data folder, so it does not start: %s\n",
                 claimed.error().message.c_str());
    return 1;
  }
  std::unique_ptr<shell::InstanceClaim> instance = std::move(*claimed);
  if (instance && !instance->first()) {
    if (!instance->reached_first()) {
      std::fprintf(stderr, "Vellumark is running already on this data folder; its window could not be reached.\n");
    }
    return 0;
  }

  // 6. Build and run; the window event loop ends the run when the last window has closed.
  start_native_log(context, log_file_name);
  // What killed runs left, now that this start alone holds the folder and before any page can
  // write a temporary of its own.
  if (instance) sweep_left_temporaries(context);
  restart_once_when_the_toolkit_ends_the_launch(argc, argv);
  builder.on_page_loaded([](shell::Window&, std::string_view) { launch_went_through(); });
  builder.page_lost_texts([identifier = context.config.identifier] {
    auto folder = shell::roaming_app_data_dir(identifier);
    return folder ? page_lost_texts_of_settings(*folder) : page_lost_texts_in("en");
  });
  auto app = builder.build(shell_config(context, automation), *context.assets);
  if (!app) {
    fatal_exit(std::string(RUN_FAILED_TEXT) + ": " + app.error().message);
  }
  if (instance) instance->watch_later_starts([running] { (void)bring_to_front(running->handle.get()); });
  Result<int> code = (*app)->run();
  if (instance) instance->release();
  if (!code) {
    fatal_exit(std::string(RUN_FAILED_TEXT) + ": " + code.error().message);
  }
  return *code;
}

}  // namespace vellumark
