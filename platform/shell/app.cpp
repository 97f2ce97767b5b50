// The application builder, the main loop and the routing of command calls.
#include <exception>

#include "platform/log/guarded_call.hpp"
#include "platform/log/log_sink.hpp"
#include "platform/shell/app_paths.hpp"
#include "platform/shell/channel.hpp"
#include "platform/shell/render_mode.hpp"
#include "platform/shell/shell_native.hpp"
#include "platform/shell/test_hooks.hpp"

namespace vellumark::shell {

namespace {

// Empty when the folder cannot be worked out (no home folder, no identifier); the application
// handle reports that to whoever asks for the folder.
std::string user_folder(const Result<std::filesystem::path>& folder) { return folder ? folder->string() : std::string(); }

// The pointer borrows from the App's own config, so it must not be kept beyond the App's life.
const char* app_name_of(App& app) { return app.config().product_name.c_str(); }

// Hands the automation session the view of the existing "main" window instead of making a new one;
// null when that window is not there. The catch is needed because WebKit calls this from C code,
// through which no C++ exception may unwind.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  try {
    Window* main = static_cast<App*>(data)->window("main");
    return main != nullptr ? WEBKIT_WEB_VIEW(main->web_view()) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void start_automation(App& app, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app_name_of(app));
  unsigned major = 0, minor = 0, micro = 0;
  // Parts that do not parse keep their 0, so "2.5" is reported as 2.5.0, and anything after the
  // third number is ignored.
  std::sscanf(app.config().version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
  log_info("shell", "automation session started");
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  try {
    start_automation(*static_cast<App*>(data), session, data);
  } catch (...) {
    // The session goes on without our application name; nothing else depends on it.
  }
}

}  // namespace

// The setters take their argument by value and move it in, and return the builder so that calls
// can be chained.
Builder& Builder::service(Service service) {
  services_.push_back(std::move(service));
  return *this;
}
// A second call replaces the earlier hook, unlike on_built, on_ready and on_page_loaded, which
// append.
Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}
Builder& Builder::command_handler(CommandHandler handler) {
  command_handler_ = std::move(handler);
  return *this;
}
Builder& Builder::service_guard(ServiceGuard guard) {
  service_guard_ = std::move(guard);
  return *this;
}
Builder& Builder::asset_scope(AssetScopeCheck check) {
  asset_scope_ = std::move(check);
  return *this;
}
Builder& Builder::link_opener(LinkOpener opener) {
  link_opener_ = std::move(opener);
  return *this;
}
Builder& Builder::on_built(ReadyHook hook) {
  built_.push_back(std::move(hook));
  return *this;
}
Builder& Builder::on_ready(ReadyHook hook) {
  ready_.push_back(std::move(hook));
  return *this;
}
Builder& Builder::on_page_loaded(PageLoadedHook hook) {
  page_loaded_.push_back(std::move(hook));
  return *this;
}
Builder& Builder::keep_answers_for_next_page(std::set<std::string, std::less<>> commands) {
  kept_answers_ = std::move(commands);
  return *this;
}
Builder& Builder::page_lost_texts(PageLostTextsSource source) {
  page_lost_texts_ = std::move(source);
  return *this;
}

Result<std::unique_ptr<App>> Builder::build(AppConfig config, const assets::AssetTable& assets) {
  // gtk_init_check returns false when there is no display, where gtk_init would end the process.
  if (!gtk_init_check(nullptr, nullptr)) {
    return make_error(std::string(MISSING_RUNTIME_TEXT));
  }
  assets::prepare_assets(assets);
  // Plain new, because the constructor is private and only a friend such as Builder can reach it.
  // The builder is moved from here, so everything below reads the hooks from app->hooks_.
  std::unique_ptr<App> app(new App(std::move(*this), std::move(config), assets));
  App::Native& native = *app->native_;
  // Local storage and the page caches live under the local data folder, so they survive restarts.
  std::string web_data = app->local_data_dir_ + "/webview";
  std::string web_cache = app->local_data_dir_ + "/webview-cache";
  native.data_manager = GObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new(
      "base-data-directory", web_data.c_str(), "base-cache-directory", web_cache.c_str(), nullptr));
  native.context = GObjectPtr<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(native.data_manager.get()));
  if (!native.context) {
    return make_error(std::string(MISSING_RUNTIME_TEXT));
  }
  native.gpu_composites = has_gpu_render_node();
  if (!native.gpu_composites) log_info("shell", "no GPU render node: pages are drawn without accelerated compositing");
  // Without a check of its own, an application serves only files below "Projects" in its data
  // folder.
  AssetScopeCheck scope = app->hooks_.asset_scope_ ? app->hooks_.asset_scope_ : projects_only_scope(app->data_dir_);
  register_app_scheme(native.context.get(), *app, assets, std::move(scope));
  // These hooks run after the scheme is registered and before the window loop, so what they
  // prepare is ready when the first page starts.
  for (ReadyHook& hook : app->hooks_.built_) hook(*app);
  if (app->config_.automation) {
    webkit_web_context_set_automation_allowed(native.context.get(), TRUE);
    // The raw pointer stays good after build() returns, since moving the unique_ptr does not move
    // the App itself.
    g_signal_connect(native.context.get(), "automation-started", G_CALLBACK(on_automation_started), app.get());
  }
  for (const WindowConfig& window : app->config_.windows) {
    if (!window.create_at_start) continue;
    Result<Window*> made = app->create_window(window);
    if (!made) {
      // Returning here destroys the App, along with the windows already made in earlier rounds.
      return made.error();
    }
  }
  return app;
}

// The work is moved to the heap because it must outlive this call; GLib's destroy function deletes
// it once the source is gone. Default priority, rather than idle priority, keeps it from waiting
// behind redraws.
void post_to_main(std::function<void()> work) {
  using Work = std::function<void()>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        call_guarded("shell", "work posted to the main loop failed", *static_cast<Work*>(data));
        // Removing the source makes each post run once, and also triggers the delete below.
        return G_SOURCE_REMOVE;
      },
      new Work(std::move(work)), [](gpointer data) { delete static_cast<Work*>(data); });
}

// Members are initialised in the order the class declares them, so config_ must stay declared
// ahead of the two folders: they read config_.identifier because the parameter has been moved from
// by then. The asset table is held by reference and must outlive the App.
App::App(Builder builder, AppConfig config, const assets::AssetTable& assets)
    : hooks_(std::move(builder)),
      config_(std::move(config)),
      assets_(assets),
      data_dir_(user_folder(roaming_app_data_dir(config_.identifier))),
      local_data_dir_(user_folder(local_app_data_dir(config_.identifier))),
      native_(std::make_unique<Native>()) {}

App::~App() {
  // Set before the windows go, so that a forget_window during the teardown does not call
  // gtk_main_quit.
  quitting_ = true;
  windows_.clear();
}

Result<int> App::run() {
  if (hooks_.setup_) {
    Status status = Status(Unit{});
    // An exception from the hook becomes an ordinary error, so both kinds of failure leave through
    // the same message below.
    try {
      status = hooks_.setup_(*this);
    } catch (const std::exception& failure) {
      status = make_error(failure.what());
    } catch (...) {
      status = make_error("the set-up hook failed");
    }
    if (!status) {
      return make_error("Failed to setup app: " + status.error().message);
    }
  }
  // Checked after the set-up hook, which may create windows itself. The loop is ended by
  // forget_window when the last window goes, so with none open it is not entered, and the ready
  // hooks do not run either.
  if (windows_.empty()) {
    return 0;
  }
  // Posted now but run once gtk_main is turning. The hooks share one piece of work, so an
  // exception from one skips those after it.
  post_to_main([this] {
    for (ReadyHook& hook : hooks_.ready_) hook(*this);
  });
  gtk_main();
  return 0;
}

// The pointer is good only until forget_window erases the entry; look the window up again rather
// than keeping it.
Window* App::window(std::string_view label) {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

// Labels come in the map's sorted order, not in the order the windows were created.
std::vector<std::string> App::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

// The event name and payload are copied because the caller's may be gone by the time the work
// runs. The window list is read only then, on the main thread, so a window opened in between gets
// the event too.
void App::emit(std::string_view event, const Json& payload) {
  post_to_main([this, event = std::string(event), payload] {
    for (auto& [label, window] : windows_) window->emit(event, payload);
  });
}

// Erasing the entry destroys the Window, so the caller must not touch it afterwards. The flag
// keeps gtk_main_quit from being called a second time.
void App::forget_window(Window& window) {
  windows_.erase(window.label());
  if (windows_.empty() && !quitting_) {
    quitting_ = true;
    gtk_main_quit();
  }
}

void App::open_outside(const std::string& uri) {
  Status opened = hooks_.link_opener_ ? hooks_.link_opener_(uri) : open_link_with_desktop(uri);
  if (!opened) log_warn("shell", "{}", opened.error().message);
}

// The original responder goes through hold_answer_if_asked first, and the result is then given to
// the window's ledger. A call whose window has closed meanwhile skips the ledger but is still
// routed.
void App::dispatch(CommandCall call) {
  call.responder = hold_answer_if_asked(call.name, std::move(call.responder));
  if (Window* asking = window(call.window_label)) {
    call.responder = asking->page_ledger()->track(call.name, call.args, std::move(call.responder));
  }
  route_command_call(hooks_.services_, hooks_.service_guard_, hooks_.command_handler_, std::move(call));
}

}  // namespace vellumark::shell
