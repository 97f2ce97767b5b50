// Windows: a GTK toplevel holding one web view, created from its WindowConfig.
#include <exception>

#include "platform/log/guarded_call.hpp"
#include "platform/log/log_sink.hpp"
#include "platform/shell/channel.hpp"
#include "platform/shell/shell_native.hpp"

namespace vellumark::embedded {
// Builds a GTK toplevel around a WebKit view and keeps the two in step until the window goes.
// App::create_window applies the config, injects the scripts, connects the signals and stores the
// Window under its label. Work that finishes later, such as timers, script answers, button clicks
// and posted jobs, carries that label and looks the window up again. A window manager's close
// passes through put_close_to_page, and settle_close_request ends the wait for the page. A dead
// web process passes through page_died to a reload or to the stop message. Once GTK destroys the
// toplevel the handles are null, so methods that use them test them first.
std::string_view shell_bootstrap_script();
}

namespace vellumark::shell {

namespace {

GtkWindow* as_window(void* p) { return GTK_WINDOW(p); }
WebKitWebView* as_view(void* p) { return WEBKIT_WEB_VIEW(p); }

// The script runs in the top frame only, and before the page's own scripts, so that these find its
// objects in place. The manager holds its own reference to the script, which is why ours is
// dropped straight after adding it.
void add_page_script(WebKitUserContentManager* manager, const std::string& source) {
  // Our own pages only: the bootstrap checks its origin too, but a script that is never
  // injected cannot be fooled.
  static const gchar* const allow[] = {"vellumark://localhost/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// The configured size is only the one the window opens with; the limits go on holding while the
// user resizes. Only the limits named in the mask count: with a min_size of 400x300 and no
// max_size, the zeros left in max_width and max_height are ignored.
void apply_geometry(GtkWindow* window, const WindowConfig& config) {
  gtk_window_set_default_size(window, config.size.width, config.size.height);
  GdkGeometry hints{};
  int mask = 0;
  if (config.min_size) {
    hints.min_width = config.min_size->width;
    hints.min_height = config.min_size->height;
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_size) {
    hints.max_width = config.max_size->width;
    hints.max_height = config.max_size->height;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask != 0) {
    gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  }
}

// Takes exactly 32 x 32 pixels of four bytes, 4096 bytes in all, with rows of 128 bytes. Data of
// another length, empty included, leaves the window without an icon of its own and reports
// nothing.
void apply_icon(GtkWindow* window, std::span<const std::uint8_t> rgba) {
  constexpr int SIDE = 32;
  if (rgba.size() != SIDE * SIDE * 4) return;
  // g_bytes_new copies the pixels, so the span need not outlive this call. The pixbuf then keeps a
  // reference to that copy, and ours can go at once.
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, SIDE, SIDE, SIDE * 4));
  g_bytes_unref(bytes);
  gtk_window_set_icon(window, icon.get());
}

// Keeps the window on our own pages: a link or script that leads to a web address has it opened
// by the desktop's browser instead, so no foreign page ever runs where the command channel is.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  // TRUE tells WebKit that the decision has been dealt with here, FALSE leaves it to the default
  // handling. An exception must not cross into the C caller, so a failure ends in the navigation
  // being ignored, not in letting it through.
  try {
    // Only navigations and new windows are judged. The remaining kind, the decision about a
    // response, is left to WebKit, and the cast to a navigation decision below would not fit it.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action != nullptr ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    const NavigationVerdict verdict = judge_navigation(uri != nullptr ? uri : "");
    // A new window of our own origin is not made either: the application has one window.
    if (verdict == NavigationVerdict::stay && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      return FALSE;
    }
    // This point is reached by each verdict but a plain navigation that stays. A new window of our
    // own origin is dropped without a log line, as neither branch below matches it.
    webkit_policy_decision_ignore(decision);
    if (verdict == NavigationVerdict::open_outside) {
      static_cast<App*>(data)->open_outside(uri);
    } else if (verdict == NavigationVerdict::refuse) {
      log_warn("shell", "refused to navigate to {}", uri != nullptr ? uri : "(no address)");
    }
    return TRUE;
  } catch (...) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
}

// The mark is never taken off again: once granted, later close requests for this window skip the
// page as well.
void grant_close(GtkWindow* window) { g_object_set_data(G_OBJECT(window), CLOSE_GRANTED_KEY, GINT_TO_POINTER(1)); }
bool close_granted(GtkWindow* window) { return g_object_get_data(G_OBJECT(window), CLOSE_GRANTED_KEY) != nullptr; }

// Who a close request's answer and time limit are for; looked up again, as the window may be gone.
struct CloseRequest {
  App* app;
  std::string label;
};

}  // namespace

struct CloseCallbacks {
  static void answered(GObject* source, GAsyncResult* result, gpointer data);
  static gboolean wait_over(gpointer data);
};

// The page's answer to a close request: a listener took the event, or nobody is there for it.
void CloseCallbacks::answered(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes ownership of the request allocated for the script call, so that it is freed on each way
  // out, the cancelled one included.
  std::unique_ptr<CloseRequest> request(static_cast<CloseRequest*>(data));
  try {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    // The script gives the number that __dispatch returned, or 0 when the page has no __SHELL__.
    // So 1 counts as taken and the window stays open; 0, a value that is no number, or a script
    // error makes it close.
    const bool taken = value != nullptr && jsc_value_is_number(value) && jsc_value_to_int32(value) > 0;
    if (value != nullptr) g_object_unref(value);
    const bool cancelled = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (error != nullptr) g_error_free(error);
    if (cancelled) return;  // the window is gone, or it stopped waiting; `app` may be gone too
    if (Window* self = request->app->window(request->label)) self->settle_close_request(!taken);
  } catch (...) {
  }
}

gboolean CloseCallbacks::wait_over(gpointer data) {
  try {
    const auto* request = static_cast<const CloseRequest*>(data);
    if (Window* self = request->app->window(request->label)) {
      // With the id cleared, settle_close_request does not try to remove the source that is
      // running right now. The request is freed by the source's destroy function, not here.
      self->close_wait_source_ = 0;  // this source ends with this call
      self->settle_close_request(true);
    }
  } catch (...) {
  }
  return G_SOURCE_REMOVE;
}

namespace {

// Makes one address for the root page and avoids a doubled slash: "index.html", "/index.html" and
// an empty page all give the origin followed by "/", while "/about.html" and "about.html" both
// give the origin followed by "/about.html".
std::string start_uri(const WindowConfig& config) {
  std::string page = config.start_page;
  if (page == "index.html" || page == "/index.html" || page.empty()) page.clear();
  if (!page.empty() && page.front() == '/') page.erase(0, 1);
  return std::string(APP_ORIGIN) + "/" + page;
}

}  // namespace

// The empty ledger keeps ledger_ from being null until create_window puts in the one that knows
// the kept answers.
Window::Window(App& app, std::string label)
    : app_(app), label_(std::move(label)), ledger_(std::make_shared<PageLedger>(std::set<std::string, std::less<>>{})) {}

// Stops what could still call back. Removing the timer frees its request, and cancelling the
// script call makes its callback return before it touches the App.
Window::~Window() {
  if (close_wait_source_ != 0) g_source_remove(close_wait_source_);
  if (close_answer_ != nullptr) {
    g_cancellable_cancel(G_CANCELLABLE(close_answer_));
    g_object_unref(close_answer_);
  }
  if (window_ != nullptr) {
    // One list holds the ids of both the view and the toplevel, so each id is tested against both.
    // This must come before the destroy: the "destroy" handler would otherwise ask the App to
    // forget a window that is already being deleted.
    for (unsigned long id : handlers_) {
      if (g_signal_handler_is_connected(view_, id)) g_signal_handler_disconnect(view_, id);
      if (g_signal_handler_is_connected(window_, id)) g_signal_handler_disconnect(window_, id);
    }
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

// On success the App owns the window and the caller gets a borrowed pointer, which dangles once
// the window is closed. The label is the key for each later lookup, so an empty or repeated one is
// turned down before any widget exists.
Result<Window*> App::create_window(const WindowConfig& config) {
  if (config.label.empty() || windows_.count(config.label) != 0) {
    return make_error("a window labelled \"" + config.label + "\" exists already");
  }
  std::unique_ptr<Window> owned(new Window(*this, config.label));
  Window& window = *owned;

  GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk = GTK_WINDOW(toplevel);
  gtk_window_set_title(gtk, config.title.c_str());
  apply_geometry(gtk, config);
  if (config.centered) gtk_window_set_position(gtk, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(gtk, config.resizable);
  gtk_window_set_decorated(gtk, config.decorations);
  gtk_window_set_deletable(gtk, config.closable);
  gtk_window_set_skip_taskbar_hint(gtk, config.skip_taskbar);
  gtk_window_set_keep_above(gtk, config.always_on_top);
  gtk_window_set_keep_below(gtk, config.always_on_bottom);
  if (config.visible_on_all_workspaces) gtk_window_stick(gtk);
  apply_icon(gtk, config_.window_icon_rgba);
  // This setting belongs to the whole process, not to one window: the last window created with a
  // theme other than system decides for all of them. Theme::system leaves it as it stands.
  if (config.theme != Theme::system) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", config.theme == Theme::dark, nullptr);
  }

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // The bootstrap is added first, so it runs ahead of the service scripts, which follow in the
  // order of the services.
  add_page_script(content.get(), std::string(embedded::shell_bootstrap_script()));
  for (const Service& service : hooks_.services_) {
    if (!service.page_script.empty()) add_page_script(content.get(), service.page_script);
  }
  // Only the main window is handed to the automation driver.
  bool automated = config_.automation && config.label == "main";
  // Context, content manager and automation flag can be given to a web view only while it is
  // constructed, hence g_object_new with properties instead of setters afterwards.
  GtkWidget* view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", native_->context.get(),
                                                   "user-content-manager", content.get(), "is-controlled-by-automation",
                                                   automated, nullptr));
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
  if (!native_->gpu_composites) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // Only the presence of the variable counts; an empty value turns the console output on too.
  if (g_getenv("VELLUMARK_WEB_CONSOLE") != nullptr) {
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  }
  if (!config_.cors_allowlist.empty()) {
    // WebKit reads the list up to a null pointer, so one is put at the end. The entries point into
    // the strings of config_.
    std::vector<const gchar*> patterns;
    for (const std::string& pattern : config_.cors_allowlist) patterns.push_back(pattern.c_str());
    patterns.push_back(nullptr);
    webkit_web_view_set_cors_allowlist(view, patterns.data());
  }
  // A borrowed pointer without a destroy function: it is good only as long as the Window lives.
  g_object_set_data(G_OBJECT(view), "vellumark-window", &window);
  // The overlay is where the window says that its page keeps dying.
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), view_widget);
  gtk_container_add(GTK_CONTAINER(toplevel), overlay);
  window.window_ = toplevel;
  window.view_ = view;
  window.overlay_ = overlay;
  window.ledger_ = std::make_shared<PageLedger>(hooks_.kept_answers_);

  // Runs when GTK destroys the toplevel itself, for instance after a delete-event that was let
  // through. With window_ already null, ~Window skips its widget part and does not destroy the
  // toplevel a second time. After forget_window nothing here may use `self`.
  window.handlers_.push_back(g_signal_connect(
      toplevel, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        Window& self = *static_cast<Window*>(data);
        self.window_ = nullptr;  // GTK is tearing it down; nothing of ours may touch it again
        self.view_ = nullptr;
        self.overlay_ = nullptr;
        self.stop_message_ = nullptr;
        try {
          self.app_.forget_window(self);  // deletes `self`
        } catch (...) {
          gtk_main_quit();  // the window list is in doubt; ending beats running on without it
        }
      }),
      &window));
  window.page_answers_close_ = config.page_answers_close;
  // TRUE keeps the window open while the page is asked; FALSE lets GTK go on and destroy it. A
  // failure counts as FALSE, so that an error cannot leave a window that refuses to close.
  window.handlers_.push_back(g_signal_connect(
      toplevel, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        try {
          return static_cast<Window*>(data)->put_close_to_page() ? TRUE : FALSE;
        } catch (...) {
          return FALSE;
        }
      }),
      &window));
  // GTK has no plain query for the minimized and fullscreen states, so the last reported flags are
  // kept for is_minimized and is_fullscreen. FALSE lets other handlers see the event too.
  window.handlers_.push_back(g_signal_connect(
      toplevel, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
        static_cast<Window*>(data)->state_ = event->new_window_state;
        return FALSE;
      }),
      &window));
  // window.close() in the page, or the automation driver closing its browsing context.
  window.handlers_.push_back(g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                                                try {
                                                  static_cast<Window*>(data)->close();
                                                } catch (...) {
                                                }
                                              }),
                                              &window));
  // The hooks run after each finished load, reloads after a page death included, and WebKit
  // reports a failed load as finished too. Each hook is guarded on its own, so that one failing
  // does not keep the later ones from running.
  window.handlers_.push_back(g_signal_connect(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
        Window& self = *static_cast<Window*>(data);
        if (event != WEBKIT_LOAD_FINISHED) return;
        const char* uri = webkit_web_view_get_uri(v);
        for (PageLoadedHook& hook : self.app_.hooks_.page_loaded_) {
          call_guarded("shell", "page-loaded hook failed", [&] { hook(self, uri != nullptr ? uri : ""); });
        }
      }),
      &window));

  // The data here is the App, not the Window as in the other handlers, because on_decide_policy
  // casts it to App to open addresses outside.
  window.handlers_.push_back(g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this));
  // A page whose web process has died (killed, out of memory) shows its last picture and answers
  // nothing, not even a close: it is loaded again, as after a page failure; what was saved stays.
  window.handlers_.push_back(g_signal_connect(
      view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
        const char* cause = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it ran out of memory"
                            : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? "it was ended on purpose"
                                                                              : "it crashed or was killed";
        try {
          static_cast<Window*>(data)->page_died(cause);
        } catch (...) {
        }
      }),
      &window));

  // The window is stored before the load starts, so that callbacks which look it up by label find
  // it. `window` stays valid, as the move hands over the pointer and not the object.
  windows_.emplace(config.label, std::move(owned));
  webkit_web_view_load_uri(view, start_uri(config).c_str());
  // Both may be asked before the window is shown; GTK applies them when it appears.
  if (config.maximized) gtk_window_maximize(gtk);
  if (config.fullscreen) gtk_window_fullscreen(gtk);
  if (config.visible) {
    gtk_widget_show_all(toplevel);
    if (config.focused) gtk_window_present(gtk);
    gtk_widget_grab_focus(view_widget);
  }
  return &window;
}

// Brings the window forward from either state it may be in: hidden, which show undoes, or
// minimized, which deiconify undoes.
void Window::present() {
  if (window_ == nullptr) return;
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_deiconify(as_window(window_));
  gtk_window_present(as_window(window_));
}
void Window::minimize() {
  if (window_ != nullptr) gtk_window_iconify(as_window(window_));
}
void Window::maximize() {
  if (window_ != nullptr) gtk_window_maximize(as_window(window_));
}
void Window::unmaximize() {
  if (window_ != nullptr) gtk_window_unmaximize(as_window(window_));
}
bool Window::is_maximized() const { return window_ != nullptr && gtk_window_is_maximized(as_window(window_)); }
// Closes without asking the page. gtk_window_close sends a delete-event, just as a window
// manager's request would, so the grant must be set beforehand; put_close_to_page sees it and lets
// the event through.
void Window::close() {
  if (window_ == nullptr) return;
  grant_close(as_window(window_));
  gtk_window_close(as_window(window_));
}

// Returns true when the window must stay open for now, false when the close may go ahead at once.
// Two things can end the wait, the script's answer and the time limit; whichever comes first calls
// settle_close_request, which stops the other.
bool Window::put_close_to_page() {
  // A dead page cannot answer: the window closes as if it had none that asks.
  if (!page_answers_close_ || window_ == nullptr || view_ == nullptr || !page_alive_ ||
      close_granted(as_window(window_))) {
    return false;
  }
  if (close_wait_source_ != 0 || close_answer_ != nullptr) return true;  // asked already; its time limit runs
  // A page of another origin, or a view with no address yet, has no listener of ours to wait for.
  if (!is_app_origin_uri(current_uri())) return false;
  const std::string script = "window.__SHELL__?window.__SHELL__.__dispatch(" + Json(CLOSE_REQUESTED_EVENT).dump() +
                             ",null):0";
  GCancellable* answer = g_cancellable_new();
  close_answer_ = answer;
  // The answer and the timer each get a request of their own, because each frees its own at a
  // different moment: the answer's callback through its unique_ptr, the timer through its destroy
  // function.
  webkit_web_view_evaluate_javascript(as_view(view_), script.c_str(), -1, nullptr, nullptr, answer, CloseCallbacks::answered,
                                      new CloseRequest{&app_, label_});
  close_wait_source_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(page_answers_close_->count()), CloseCallbacks::wait_over,
      new CloseRequest{&app_, label_}, [](gpointer data) { delete static_cast<CloseRequest*>(data); });
  return true;
}

// Clears both halves of the wait, so that the next close request is put to the page afresh. With
// close_now false the page has taken the event, and from then on no time limit runs: the window
// stays until something closes it.
void Window::settle_close_request(bool close_now) {
  if (close_wait_source_ != 0) {
    g_source_remove(close_wait_source_);
    close_wait_source_ = 0;
  }
  if (close_answer_ != nullptr) {
    // An answer still on its way is not waited for any more; its callback sees the cancel.
    g_cancellable_cancel(G_CANCELLABLE(close_answer_));
    g_object_unref(close_answer_);
    close_answer_ = nullptr;
  }
  if (close_now) close();
}
// The ledger hears of each death, even when the view is gone or the stop message is up.
// page_alive_ turns true again only when a reload is started; while the stop message shows it
// stays false, so that a close request does not wait for a page that cannot answer.
void Window::page_died(const char* cause) {
  page_alive_ = false;
  ledger_->page_died();
  if (view_ == nullptr || stop_message_ != nullptr) return;
  if (deaths_.died(PageDeaths::Clock::now()) == AfterDeath::reload) {
    log_error("shell", "the page's web process ended ({}); the page is loaded again", cause);
    page_alive_ = true;
    webkit_web_view_reload(as_view(view_));
    return;
  }
  log_error("shell", "the page's web process ended ({}), {} times within {} s; it is not loaded again until asked", cause,
            deaths_.recent(), DEATH_WINDOW.count());
  show_stop_message();
}

namespace {

constexpr std::string_view STOP_MESSAGE_STYLE =
    ".vellumark-page-lost { background-color: #0f1024; color: #f2f2fa; }"
    ".vellumark-page-lost .title { font-size: 20px; font-weight: bold; }"
    ".vellumark-page-lost button { padding: 6px 18px; }";

GtkWidget* styled(GtkWidget* widget, const char* style_class) {
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), style_class);
  return widget;
}

// Looked up again when the button is pressed: the window may be gone by then.
struct StopButton {
  App* app;
  std::string label;
  bool reload;
};

void on_stop_button(GtkButton*, gpointer data) {
  try {
    // Copied, since the original is deleted together with the button, which the posted job may
    // destroy while it runs.
    const StopButton button = *static_cast<StopButton*>(data);
    // Not inside the click: the message with its buttons goes away with what the button does.
    post_to_main([button] {
      Window* window = button.app->window(button.label);
      if (window == nullptr) return;
      button.reload ? window->load_page_again() : window->close();
    });
  } catch (...) {
  }
}

// The signal connection owns the StopButton and deletes it when the handler goes away with the
// button.
GtkWidget* stop_button(App& app, const std::string& label, const std::string& text, bool reload) {
  GtkWidget* button = gtk_button_new_with_label(text.c_str());
  g_signal_connect_data(
      button, "clicked", G_CALLBACK(on_stop_button), new StopButton{&app, label, reload},
      [](gpointer data, GClosure*) { delete static_cast<StopButton*>(data); }, GConnectFlags(0));
  return button;
}

}  // namespace

// Lays a cover with a text and two buttons over the dead view, which stays in place underneath for
// a later reload. The test of stop_message_ keeps a second cover from being stacked on the first.
void Window::show_stop_message() {
  if (overlay_ == nullptr || stop_message_ != nullptr) return;
  // Without the hook, the texts stay as PageLostTexts sets them by default.
  PageLostTexts texts;
  if (app_.hooks_.page_lost_texts_) {
    call_guarded("shell", "the texts of the stopped page could not be made", [&] { texts = app_.hooks_.page_lost_texts_(); });
  }
  // Built on the first use and then kept for the life of the process, so later messages share one
  // provider.
  static GtkCssProvider* const style = [] {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, STOP_MESSAGE_STYLE.data(), static_cast<gssize>(STOP_MESSAGE_STYLE.size()),
                                    nullptr);
    return provider;
  }();
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(style),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  // An event box has a window of its own, so it can paint the background and takes the clicks that
  // would otherwise reach the view.
  GtkWidget* cover = styled(gtk_event_box_new(), "vellumark-page-lost");
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
  gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_start(column, 32);
  gtk_widget_set_margin_end(column, 32);
  GtkWidget* title = styled(gtk_label_new(texts.title.c_str()), "title");
  GtkWidget* text = gtk_label_new(texts.text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(text), 60);
  gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_widget_set_halign(buttons, GTK_ALIGN_CENTER);
  GtkWidget* reload = stop_button(app_, label_, texts.reload, true);
  gtk_container_add(GTK_CONTAINER(buttons), reload);
  gtk_container_add(GTK_CONTAINER(buttons), stop_button(app_, label_, texts.quit, false));
  gtk_container_add(GTK_CONTAINER(column), title);
  gtk_container_add(GTK_CONTAINER(column), text);
  gtk_container_add(GTK_CONTAINER(column), buttons);
  gtk_container_add(GTK_CONTAINER(cover), column);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), cover);
  // The cover joins after the window was first shown, and new GTK widgets start hidden, so it has
  // to be shown here. The button can take the focus only after that.
  gtk_widget_show_all(cover);
  gtk_widget_grab_focus(reload);
  stop_message_ = cover;
}

// The way back from the stop message. Forgetting the earlier deaths gives the page a full new set
// of automatic reloads, rather than having old deaths count against a load the user asked for.
void Window::load_page_again() {
  if (view_ == nullptr) return;
  if (stop_message_ != nullptr) {
    gtk_widget_destroy(GTK_WIDGET(stop_message_));
    stop_message_ = nullptr;
  }
  deaths_.forget();
  page_alive_ = true;
  log_info("shell", "the page is loaded again, as asked");
  webkit_web_view_reload(as_view(view_));
}

void Window::set_decorations(bool on) {
  if (window_ != nullptr) gtk_window_set_decorated(as_window(window_), on);
}
void Window::set_title(const std::string& title) {
  if (window_ != nullptr) gtk_window_set_title(as_window(window_), title.c_str());
}
void Window::show() {
  if (window_ != nullptr) gtk_widget_show(GTK_WIDGET(window_));
}
void Window::hide() {
  if (window_ != nullptr) gtk_widget_hide(GTK_WIDGET(window_));
}
void Window::set_size(WindowSize size) {
  if (window_ != nullptr) gtk_window_resize(as_window(window_), size.width, size.height);
}
void Window::set_fullscreen(bool on) {
  if (window_ == nullptr) return;
  on ? gtk_window_fullscreen(as_window(window_)) : gtk_window_unfullscreen(as_window(window_));
}
// Hands the move to the window manager, as if the primary button had been pressed at the pointer's
// present place on the screen. Without a seat or pointer nothing moves.
void Window::start_dragging() {
  if (window_ == nullptr) return;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(as_window(window_), 1, x, y, gtk_get_current_event_time());
}
// Both read the flags of the last state event, so a change just asked for shows only after the
// window manager has reported it.
bool Window::is_minimized() const { return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0; }
bool Window::is_fullscreen() const { return (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0; }
bool Window::is_focused() const { return window_ != nullptr && gtk_window_is_active(as_window(window_)); }
bool Window::is_visible() const { return window_ != nullptr && gtk_widget_get_visible(GTK_WIDGET(window_)); }
bool Window::is_decorated() const { return window_ != nullptr && gtk_window_get_decorated(as_window(window_)); }
// The size of the web view, not of the toplevel, in GTK's logical pixels: 800x600 at a
// scale_factor of 2 covers 1600x1200 device pixels. Without a view it is 0x0.
WindowSize Window::inner_size() const {
  WindowSize size;
  if (view_ != nullptr) {
    size.width = gtk_widget_get_allocated_width(GTK_WIDGET(view_));
    size.height = gtk_widget_get_allocated_height(GTK_WIDGET(view_));
  }
  return size;
}
int Window::scale_factor() const { return window_ != nullptr ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1; }

// The address is copied, as WebKit owns the string and may replace it with the next navigation.
// Empty means no view or nothing loaded.
std::string Window::current_uri() const {
  const char* uri = view_ != nullptr ? webkit_web_view_get_uri(as_view(view_)) : nullptr;
  return uri != nullptr ? uri : "";
}

// The script is complete before it is posted, so the payload need not live on. For an event
// "saved" with payload {"n":1} it ends in __dispatch("saved",{"n":1}). Invalid UTF-8 is replaced,
// where a strict dump would throw.
void Window::emit(std::string_view event, const Json& payload) {
  std::string script = "window.__SHELL__&&window.__SHELL__.__dispatch(" +
                       Json(std::string(event)).dump(-1, ' ', false, Json::error_handler_t::replace) + "," +
                       payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
  post_to_main([&app = app_, label = label_, script = std::move(script)] {
    Window* self = app.window(label);
    // Checked when the job runs, not when it is posted: the window may have closed or moved on
    // meanwhile. The event is then dropped, not kept for a later page.
    if (self == nullptr || self->view_ == nullptr || !is_app_origin_uri(self->current_uri())) return;
    webkit_web_view_evaluate_javascript(as_view(self->view_), script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  });
}

}  // namespace vellumark::shell
