// The webview application shell: an application builder, its windows, the command channel,
// events and the main loop (GTK3 + WebKitGTK).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/asset_table.hpp"
#include "platform/base/json.hpp"
#include "platform/base/result.hpp"
#include "platform/shell/asset_scope.hpp"
#include "platform/shell/command_call.hpp"
#include "platform/shell/navigation.hpp"
#include "platform/shell/page_recovery.hpp"
#include "platform/shell/service.hpp"
#include "platform/shell/window_config.hpp"

namespace vellumark::shell {

class App;
class Window;

inline constexpr std::string_view MISSING_RUNTIME_TEXT = "Could not find the webview runtime, make sure it is installed";

using SetupHook = std::function<Status(App& app)>;
using ReadyHook = std::function<void(App& app)>;
using PageLoadedHook = std::function<void(Window& window, std::string_view uri)>;

// What a window says when its page has died too often to be loaded again by itself; the
// application gives them in the creator's language.
struct PageLostTexts {
  std::string title = "The page keeps stopping";
  std::string text =
      "The page in this window stopped several times in a short while, so it is not loaded again by "
      "itself. Your work is kept as it was last saved.";
  std::string reload = "Load the page again";
  std::string quit = "Quit";
};
using PageLostTextsSource = std::function<PageLostTexts()>;

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;  // names the data folders: $XDG_DATA_HOME/<id>, $XDG_STATE_HOME/<id>
  std::vector<WindowConfig> windows;
  std::vector<std::string> cors_allowlist;  // e.g. "https://updates.example.org/*"
  std::span<const std::uint8_t> window_icon_rgba;  // 32 x 32 RGBA, or empty
  bool automation = false;  // let WebKitWebDriver drive the main window
};

class Builder {
 public:
  // Services are kept in registration order; their page scripts run in that order.
  Builder& service(Service service);
  Builder& setup(SetupHook hook);
  Builder& command_handler(CommandHandler handler);
  Builder& service_guard(ServiceGuard guard);
  Builder& asset_scope(AssetScopeCheck check);
  // Where web links that a page follows are sent; the desktop's browser unless given.
  Builder& link_opener(LinkOpener opener);
  // Hooks add up: each one given runs, in the order given.
  Builder& on_built(ReadyHook hook);  // inside build(), once the App exists, before any window
  Builder& on_ready(ReadyHook hook);  // once, from the main loop, after the set-up hook
  Builder& on_page_loaded(PageLoadedHook hook);  // every finished page load of every window
  // The application commands whose answers a window keeps when its page has died meanwhile, for
  // the page loaded after it (see PageLedger).
  Builder& keep_answers_for_next_page(std::set<std::string, std::less<>> commands);
  Builder& page_lost_texts(PageLostTextsSource source);

  // Starts GTK and WebKit and creates the windows marked to be created at start. Fails with
  // MISSING_RUNTIME_TEXT when GTK cannot start (no display). Call on the main thread, once.
  Result<std::unique_ptr<App>> build(AppConfig config, const assets::AssetTable& assets);

 private:
  friend class App;
  friend class Window;
  std::vector<Service> services_;
  SetupHook setup_;
  CommandHandler command_handler_;
  ServiceGuard service_guard_;
  AssetScopeCheck asset_scope_;
  LinkOpener link_opener_;
  std::vector<ReadyHook> built_;
  std::vector<ReadyHook> ready_;
  std::vector<PageLoadedHook> page_loaded_;
  std::set<std::string, std::less<>> kept_answers_;
  PageLostTextsSource page_lost_texts_;
};

// Runs `work` on the main loop's thread, later (never inside the caller). Safe from any thread.
void post_to_main(std::function<void()> work);

class Window {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  void present();  // show, raise and focus
  void minimize();
  void maximize();
  void unmaximize();
  bool is_maximized() const;
  void close();  // as if the user closed it
  void show();
  void hide();
  void set_decorations(bool on);
  void set_title(const std::string& title);
  void set_size(WindowSize size);
  void set_fullscreen(bool on);
  // Starts moving the window with the pointer, for a page that draws its own title bar.
  void start_dragging();
  bool is_minimized() const;
  bool is_fullscreen() const;
  bool is_focused() const;
  bool is_visible() const;
  bool is_decorated() const;
  WindowSize inner_size() const;
  int scale_factor() const;
  // Sends an event to the window's page when it is one of our own; from any thread.
  void emit(std::string_view event, const Json& payload);
  std::string current_uri() const;

  // The native objects, for services that need them (dialogs need a parent). Main thread only.
  void* gtk_window() const { return window_; }
  void* web_view() const { return view_; }

  // What the page keeps across its web process dying; shared with the calls it watches.
  const std::shared_ptr<PageLedger>& page_ledger() const { return ledger_; }
  // True while the window says its page died too often, instead of loading it again.
  bool page_stopped() const { return stop_message_ != nullptr; }
  // Loads the page again after it was stopped, with the count of deaths started afresh. Main thread.
  void load_page_again();

 private:
  friend class App;
  friend struct CloseCallbacks;
  struct Native;
  Window(App& app, std::string label);
  // Puts a close request of the window manager to the page; false when the window may close now.
  bool put_close_to_page();
  // Ends the open close request: the page has taken it, or the window closes now.
  void settle_close_request(bool close_now);
  // The page's web process has ended: loaded again, or, after too many deaths, the message shown.
  void page_died(const char* cause);
  void show_stop_message();

  App& app_;
  std::string label_;
  void* window_ = nullptr;  // GtkWindow*, owned by GTK as a toplevel
  void* view_ = nullptr;    // WebKitWebView*, a child of window_
  std::vector<unsigned long> handlers_;
  unsigned state_ = 0;  // the last GdkWindowState GTK reported
  // A close request put to the page: the time limit's source and the cancellable of the
  // page's answer, both 0/null while no request is open.
  unsigned close_wait_source_ = 0;
  void* close_answer_ = nullptr;  // GCancellable*
  std::optional<std::chrono::milliseconds> page_answers_close_;
  void* overlay_ = nullptr;       // GtkOverlay*, between window_ and view_
  void* stop_message_ = nullptr;  // GtkWidget* over the view while the page is stopped
  bool page_alive_ = true;        // false from a death of the web process until the page is loaded again
  PageDeaths deaths_;
  std::shared_ptr<PageLedger> ledger_;
};

class App {
 public:
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Runs the set-up hook, then the main loop until the last window has closed; answers 0 then.
  // A failing set-up hook ends the start with "Failed to setup app: ...".
  Result<int> run();

  Window* window(std::string_view label);
  std::vector<std::string> window_labels() const;
  Result<Window*> create_window(const WindowConfig& config);

  // Sends an event to every window; from any thread.
  void emit(std::string_view event, const Json& payload);

  const AppConfig& config() const { return config_; }
  // $XDG_DATA_HOME/<identifier> and $XDG_STATE_HOME/<identifier>.
  const std::string& data_dir() const { return data_dir_; }
  const std::string& local_data_dir() const { return local_data_dir_; }

  // Hands a web address that a page tried to go to to the link opener; failures are logged.
  void open_outside(const std::string& uri);

  // The command channel's entry for a call that has passed the origin checks; main thread.
  void dispatch(CommandCall call);

 private:
  friend class Builder;
  friend class Window;
  struct Native;
  App(Builder builder, AppConfig config, const assets::AssetTable& assets);
  void forget_window(Window& window);

  Builder hooks_;
  AppConfig config_;
  const assets::AssetTable& assets_;
  std::string data_dir_;
  std::string local_data_dir_;
  std::unique_ptr<Native> native_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  bool quitting_ = false;
};

}  // namespace vellumark::shell
