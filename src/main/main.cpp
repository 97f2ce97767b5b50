// Process entry: builds the application context, the shell and its main window, and runs it.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "config/builtin_config.hpp"
#include "platform/shell/app.hpp"
#include "platform/shell/test_hooks.hpp"
#include "src/main/build_services.hpp"
#include "src/main/command_invoke.hpp"
#include "src/main/commands.hpp"

namespace {

using vellumark::ApplicationContext;
using vellumark::Result;

// std::exit does not unwind the stack, so locals of the callers are not destroyed.
[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(101);
}

// The context is built on a thread of its own with an 8 MiB stack.
Result<ApplicationContext> build_context_on_thread() {
  struct Slot {
    std::optional<Result<ApplicationContext>> result;
  } slot;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024);
  pthread_t thread;
  // The thread writes into slot on this stack frame, so the function must not return before the
  // join. The optional is there because the result exists only once the thread has run.
  int started = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        static_cast<Slot*>(data)->result.emplace(vellumark::create_app_context());
        return nullptr;
      },
      &slot);
  pthread_attr_destroy(&attributes);
  // Comes before the join and the read: without a thread there is nothing to join and slot.result
  // is empty.
  if (started != 0) {
    fatal("unable to create thread with 8MiB stack");
  }
  pthread_join(thread, nullptr);
  return std::move(*slot.result);
}

vellumark::shell::AppConfig shell_config(const ApplicationContext& context, bool automation) {
  vellumark::shell::AppConfig config;
  config.product_name = context.config.product_name;
  config.version = context.config.version;
  config.identifier = context.config.identifier;
  config.windows = context.config.windows;
  for (const std::string& endpoint : context.config.updater.endpoints) {
    // The search starts behind the two slashes of the scheme: for https, the inner find gives 5
    // and the search begins at 8. Without a path host_end is npos, and the whole endpoint is kept
    // before the wildcard is added.
    std::size_t host_end = endpoint.find('/', endpoint.find("://") + 3);
    config.cors_allowlist.push_back(endpoint.substr(0, host_end) + "/*");
  }
  config.window_icon_rgba = context.window_icon;
  config.automation = automation;
  return config;
}

}  // namespace

int main(int argc, char** argv) {
  bool automation = false;
  // The switch counts at any position after the program name; other arguments are ignored here but
  // passed on to the services.
  for (int i = 1; i < argc; ++i) {
    automation = automation || std::strcmp(argv[i], "--automation") == 0;
  }

  Result<ApplicationContext> context = build_context_on_thread();
  if (!context) {
    std::fprintf(stderr, "failed to build the application context: %s\n", context.error().message.c_str());
    return 101;
  }

  namespace shell = vellumark::shell;
  shell::Builder builder;
  shell::add_test_hooks(builder);
  vellumark::ServicesSettings services{
      {context->config.product_name, context->config.version, context->config.identifier, std::nullopt},
      context->access_policy, vellumark::application_scope_folders(context->config.identifier),
      std::vector<std::string>(argv, argv + argc), std::nullopt};
  if (vellumark::Status built = vellumark::build_services(builder, std::move(services)); !built) {
    fatal("error while running the application: " + built.error().message);
  }
  // An unknown name is declined with false before the responder is touched; a known one gets
  // exactly one resolve or reject.
  builder.command_handler([](shell::CommandCall& call) {
    if (vellumark::find_command(call.name) == nullptr) {
      return false;
    }
    Result<vellumark::Json> answer = vellumark::invoke_command_blocking(call.name, call.args);
    answer ? call.responder->resolve(std::move(*answer)) : call.responder->reject(answer.error().message);
    return true;
  });
  builder.setup([](shell::App& app) -> vellumark::Status {
    shell::Window* main = app.window("main");
    if (main == nullptr) {
      return vellumark::make_error("no window labelled \"main\"");
    }
    main->set_decorations(false);  // the page draws its own title bar
    return vellumark::ok_status();
  });

  // Hooks, services, command handler and setup are all registered on the builder before this call.
  // The context is declared earlier than app and so is destroyed after it.
  auto app = builder.build(shell_config(*context, automation), *context->assets);
  if (!app) {
    fatal("error while running the application: " + app.error().message);
  }
  Result<int> code = (*app)->run();
  if (!code) {
    fatal(code.error().message);
  }
  return *code;
}
