// The builder, the main loop and windows on a real (virtual) display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/shell/app.hpp"

namespace vellumark::assets {
const AssetTable& fixture_assets();
}

namespace {

using namespace vellumark::shell;

// Starts a private Xvfb when the test has no display; the server picks a free display number.
class VirtualDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    // An existing display is used as it is; pid_ then stays -1 and TearDown has no server to stop.
    if (std::getenv("DISPLAY") != nullptr) return;
    int fds[2];
    // The server writes its display number into fds[1] and the test reads it from fds[0].
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, STDERR_FILENO);
      // The descriptor stays open across exec, because pipe() does not mark it close-on-exec, so
      // its number is still valid in the server.
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      // Reached only when exec failed. _exit skips the exit handlers and buffered output that the
      // fork copied from the test process.
      _exit(127);
    }
    // The parent must give up its own writing end: if the server dies before it writes, read()
    // then returns 0 and the assertion fails, where an open writing end would block it for good.
    close(fds[1]);
    char number[16] = {};
    ssize_t got = read(fds[0], number, sizeof number - 1);
    close(fds[0]);
    ASSERT_GT(got, 0) << "Xvfb did not start";
    // Cuts the number at its newline: "99\n" gives ":99". Reading one byte less than the zeroed
    // buffer holds keeps the text terminated.
    std::string display = ":" + std::string(number, strcspn(number, "\n"));
    setenv("DISPLAY", display.c_str(), 1);
    // The number can come a moment before the server takes clients, more so when several
    // servers start at once; wait until a connection works.
    for (int i = 0; i < 750; ++i) {
      // With 20 ms between tries, 750 tries add up to 15 seconds of sleep before the start counts
      // as failed.
      if (GdkDisplay* probe = gdk_display_open(display.c_str())) {
        gdk_display_close(probe);
        return;
      }
      usleep(20000);
    }
    FAIL() << "Xvfb on " << display << " takes no clients";
  }
  void TearDown() override {
    // The guard matters beyond tidiness: kill() with -1 would signal every process the user may
    // signal. waitpid then collects the ended server.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

// Registered during static initialisation, so the display is up before the first test runs.
// GoogleTest owns the object and deletes it.
const auto* const DISPLAY_ENV = ::testing::AddGlobalTestEnvironment(new VirtualDisplay);

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vellumark-app-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    // Set before a test builds its app, so that the app's folders land under home_ and not in the
    // user's own data.
    setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
    setenv("XDG_STATE_HOME", (home_ + "/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ + "/cache").c_str(), 1);
  }
  void TearDown() override { std::system(("rm -rf '" + home_ + "'").c_str()); }

  // One window labelled "main", with page_answers_close left at its default. Tests that want the
  // page to be asked change their own copy.
  static AppConfig config() {
    AppConfig config;
    config.product_name = "Vellumark";
    config.version = "1.0.8";
    config.identifier = "VellumarkTest";
    WindowConfig main;
    main.label = "main";
    main.title = "Vellumark";
    main.size = {640, 400};
    config.windows.push_back(main);
    return config;
  }

  std::string home_;
};

TEST_F(AppTest, ShowsTheStartPageAndEndsWithZeroWhenTheLastWindowCloses) {
  Builder builder;
  std::string loaded;
  builder.on_page_loaded([&](Window& window, std::string_view uri) {
    loaded = uri;
    // Closing the only window is what makes run() return; without it the test would stay in the
    // main loop.
    window.close();
  });
  auto app = builder.build(config(), vellumark::assets::fixture_assets());
  ASSERT_TRUE(app.ok()) << app.error().message;
  // The identifier, not the product name, names the folder. Data goes under XDG_DATA_HOME and
  // local data under XDG_STATE_HOME.
  EXPECT_EQ((*app)->data_dir(), home_ + "/data/VellumarkTest");
  EXPECT_EQ((*app)->local_data_dir(), home_ + "/state/VellumarkTest");
  auto code = (*app)->run();
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(loaded, "vellumark://localhost/");
  // A closed window is no longer found by its label, even while the app object lives on.
  EXPECT_EQ((*app)->window("main"), nullptr);
}

TEST_F(AppTest, SetupSeesTheMainWindowAndItsFailureEndsTheStart) {
  Builder builder;
  bool saw_main = false;
  builder.setup([&](App& app) -> vellumark::Status {
    // The windows from the configuration exist by the time setup runs, so setup code may look them
    // up.
    saw_main = app.window("main") != nullptr && app.window("other") == nullptr;
    return vellumark::make_error("no data folder");
  });
  auto app = builder.build(config(), vellumark::assets::fixture_assets());
  ASSERT_TRUE(app.ok()) << app.error().message;
  // build() succeeded above: the setup failure comes out of run(), with a prefix before the
  // message setup gave.
  auto code = (*app)->run();
  ASSERT_FALSE(code.ok());
  EXPECT_EQ(code.error().message, "Failed to setup app: no data folder");
  EXPECT_TRUE(saw_main);
}

TEST_F(AppTest, WorkPostedFromAnotherThreadRunsOnTheMainThread) {
  Builder builder;
  const std::thread::id main_thread = std::this_thread::get_id();
  std::thread::id ran_on;
  std::thread worker;
  builder.on_ready([&](App& app) {
    worker = std::thread([&] {
      post_to_main([&] {
        ran_on = std::this_thread::get_id();
        // Closes the last window from the posted work, so run() returns only after ran_on was
        // written.
        app.window("main")->close();
      });
    });
  });
  auto app = builder.build(config(), vellumark::assets::fixture_assets());
  ASSERT_TRUE(app.ok()) << app.error().message;
  ASSERT_TRUE((*app)->run().ok());
  // The thread may still be finishing after it posted its work. It has to be joined, since
  // destroying a joinable std::thread ends the process.
  worker.join();
  EXPECT_EQ(ran_on, main_thread);
}

TEST_F(AppTest, AWebAddressOpensOutsideAndTheWindowStaysOnOurPages) {
  Builder builder;
  std::vector<std::string> opened;
  // Takes the place of the desktop's link handling, so the test records the address and starts no
  // browser.
  builder.link_opener([&](const std::string& uri) {
    opened.push_back(uri);
    return vellumark::ok_status();
  });
  std::vector<std::string> loaded;
  std::string uri_at_the_end;
  builder.on_page_loaded([&](Window& window, std::string_view uri) {
    loaded.emplace_back(uri);
    // A further load would be recorded, and fail the last check, but must not start the script and
    // the timer again.
    if (loaded.size() > 1) return;
    // A page that tries to leave, for the web and for a local file.
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(window.web_view()),
                                        "location.href = 'https://example.invalid/away?x=1';"
                                        "setTimeout(() => { location.href = 'file:///etc/hostname'; }, 100);",
                                        -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Both pointers outlive the timer: the window is open until the callback closes it, and the
    // text is a local of the test that lasts past run().
    struct Ending {
      Window* window;
      std::string* uri;
    };
    // The second attempt to leave starts 100 ms after the script, so 1500 ms gives both attempts
    // time to take effect. The last argument frees the Ending once the timer is removed.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 1500,
        [](gpointer data) -> gboolean {
          auto* ending = static_cast<Ending*>(data);
          *ending->uri = ending->window->current_uri();
          ending->window->close();
          return G_SOURCE_REMOVE;
        },
        new Ending{&window, &uri_at_the_end}, [](gpointer data) { delete static_cast<Ending*>(data); });
  });
  auto app = builder.build(config(), vellumark::assets::fixture_assets());
  ASSERT_TRUE(app.ok()) << app.error().message;
  ASSERT_TRUE((*app)->run().ok());
  // Only the web address reaches the opener. The file address is neither opened outside nor shown
  // in the window, as the next two checks confirm.
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.invalid/away?x=1"});
  EXPECT_EQ(uri_at_the_end, "vellumark://localhost/");
  EXPECT_EQ(loaded, std::vector<std::string>{"vellumark://localhost/"});
}

TEST_F(AppTest, WindowsAreFoundByLabelAndLabelsAreUnique) {
  Builder builder;
  auto app = builder.build(config(), vellumark::assets::fixture_assets());
  ASSERT_TRUE(app.ok()) << app.error().message;
  WindowConfig second;
  second.label = "second";
  second.visible = false;
  // Windows can be made between build() and run(), and are found by label at once, before the main
  // loop turns.
  auto made = (*app)->create_window(second);
  ASSERT_TRUE(made.ok());
  EXPECT_EQ((*app)->window("second"), *made);
  EXPECT_EQ((*app)->window_labels(), (std::vector<std::string>{"main", "second"}));
  // The refusal comes back as an error value, and the first window with that label is kept.
  auto again = (*app)->create_window(second);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message, "a window labelled \"second\" exists already");

  Window& main = *(*app)->window("main");
  main.set_decorations(false);
  EXPECT_FALSE(main.is_decorated());
  main.set_title("Renamed");
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(main.gtk_window()))), "Renamed");
}

// Runs `work` on the main loop after `ms` milliseconds.
void after(unsigned ms, std::function<void()> work) {
  // GLib holds a heap copy of the work, since the caller has usually returned when the timer
  // fires. The destroy callback frees it after its single run.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void run_script(Window& window, const char* script) {
  // The length -1 says the script ends at its null character. No callback is given, so a result or
  // script error goes unnoticed here.
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(window.web_view()), script, -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

// The window manager's close button: a delete event on the toplevel.
void window_manager_close(Window& window) { gtk_window_close(GTK_WINDOW(window.gtk_window())); }

TEST_F(AppTest, AWindowManagerCloseIsPutToThePageAndTheWindowStaysUntilThePageCloses) {
  AppConfig settings = config();
  // The order in time after the load: the close request at 100 ms, the limit running out at about
  // 400 ms, and the look at the window at 1200 ms.
  settings.windows[0].page_answers_close = std::chrono::milliseconds(300);
  Builder builder;
  std::string asked_before_close;
  bool open_after_the_limit = false;
  builder.on_page_loaded([&](Window& window, std::string_view) {
    run_script(window, "window.__asked = 0; window.__SHELL__.listen('window-close-requested', () => { window.__asked += 1; });");
    after(100, [&window] { window_manager_close(window); });
    // Well past the time limit: the page took the request, so nothing closed the window.
    after(1200, [&] {
      open_after_the_limit = window.is_visible();
      webkit_web_view_evaluate_javascript(
          WEBKIT_WEB_VIEW(window.web_view()), "String(window.__asked)", -1, nullptr, nullptr, nullptr,
          [](GObject* view, GAsyncResult* result, gpointer data) {
            // A script that failed gives null; the text then stays empty and the comparison with
            // "1" fails.
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
            if (value != nullptr) {
              gchar* text = jsc_value_to_string(value);
              *static_cast<std::string*>(data) = text;
              // The text and the value both belong to the caller, each with its own way of being
              // released.
              g_free(text);
              g_object_unref(value);
            }
          },
          &asked_before_close);
      // The script's answer arrives through the main loop, so the window stays open another 300 ms
      // to let it come in before the close ends run().
      after(300, [&window] { window.close(); });  // the page's own close, once it is done
    });
  });
  auto app = builder.build(settings, vellumark::assets::fixture_assets());
  ASSERT_TRUE(app.ok()) << app.error().message;
  ASSERT_TRUE((*app)->run().ok());
  EXPECT_TRUE(open_after_the_limit);
  // One close request reaches the page exactly once, and is not repeated when the limit passes.
  EXPECT_EQ(asked_before_close, "1");
  EXPECT_EQ((*app)->window("main"), nullptr);
}

// How long a window manager's close takes to close a window whose page runs `page` first, when
// the page is given `limit` to answer. One application per process: GTK starts once.
std::chrono::milliseconds time_to_close(const AppConfig& base, const char* page, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  AppConfig settings = base;
  settings.windows[0].page_answers_close = limit;
  Builder builder;
  // Set just before the close request, so the load and the 200 ms for the page's script do not
  // count.
  Clock::time_point asked{};
  builder.on_page_loaded([&](Window& window, std::string_view) {
    run_script(window, page);
    after(200, [&window, &asked] {
      asked = Clock::now();
      window_manager_close(window);
    });
  });
  auto app = builder.build(settings, vellumark::assets::fixture_assets());
  EXPECT_TRUE(app.ok()) << app.error().message;
  // The zero returned here means no measurement; the failed expectation above has already marked
  // the test.
  if (!app.ok()) return {};
  EXPECT_TRUE((*app)->run().ok());
  EXPECT_EQ((*app)->window("main"), nullptr);
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
}

TEST_F(AppTest, APageWithoutAListenerForTheCloseRequestIsNotWaitedFor) {
  // The bound is half the limit, so a window that sat out the full 3000 ms would fail.
  EXPECT_LT(time_to_close(config(), "", std::chrono::milliseconds(3000)), std::chrono::milliseconds(1500));
}

TEST_F(AppTest, AHungPageIsWaitedForUntilTheTimeLimitOnly) {
  const std::chrono::milliseconds limit(800);
  // The timer lets the listener be registered before the endless loop starts. The page then counts
  // as listening but can never answer.
  const auto took = time_to_close(
      config(), "window.__SHELL__.listen('window-close-requested', () => {}); setTimeout(() => { for (;;) {} }, 0);",
      limit);
  // The close may not come before 800 ms, and has until 3800 ms to allow for a slow machine.
  EXPECT_GE(took, limit);
  EXPECT_LT(took, limit + std::chrono::milliseconds(3000));
}

TEST_F(AppTest, AWindowNotSetToAskItsPageClosesAtOnce) {
  Builder builder;
  builder.on_page_loaded([&](Window& window, std::string_view) {
    // The listener does nothing, so if the page were asked it would leave the window open and
    // run() would not return.
    run_script(window, "window.__SHELL__.listen('window-close-requested', () => {});");
    after(100, [&window] { window_manager_close(window); });
  });
  auto app = builder.build(config(), vellumark::assets::fixture_assets());
  ASSERT_TRUE(app.ok()) << app.error().message;
  ASSERT_TRUE((*app)->run().ok());
  EXPECT_EQ((*app)->window("main"), nullptr);
}

// The button of `widget` or of a widget inside it whose label is `label`, as the creator sees it.
GtkWidget* button_labelled(GtkWidget* widget, const std::string& label) {
  // Looks at the widget itself, then depth first through its children, and stops at the first
  // match. A button without a text label has a null label, which must not be compared.
  if (GTK_IS_BUTTON(widget)) {
    const char* text = gtk_button_get_label(GTK_BUTTON(widget));
    if (text != nullptr && label == text) return widget;
  }
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
    found = button_labelled(GTK_WIDGET(child->data), label);
  }
  // The list is the caller's to free, but the widgets in it still belong to their container.
  g_list_free(children);
  return found;
}

TEST_F(AppTest, APageThatDiesOnEveryLoadIsLoadedAgainAFewTimesThenStopsUntilAsked) {
  // The first load is not a reload, hence the one more. If three reloads were allowed, loads 1 to
  // 4 would each die and the fourth death would stop the page.
  constexpr int DEATHS_TO_STOP = static_cast<int>(RELOADS_WITHIN_WINDOW) + 1;
  Builder builder;
  int loads = 0;
  int loads_when_stopped = -1;
  Window* shown = nullptr;
  builder.on_page_loaded([&](Window& window, std::string_view) {
    shown = &window;
    ++loads;
    if (loads > DEATHS_TO_STOP) {
      window.close();  // the load the creator asked for
      return;
    }
    // Ending the web process shortly after each load imitates a page that crashes whenever it is
    // shown.
    after(50, [&window] { webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(window.web_view())); });
  });
  // Once the window says the page stopped, and a while later still no load came, the creator asks again.
  std::function<void()> watch = [&] {
    // Looks every 100 ms. Each timer copies the function, but the copies refer to this local
    // `watch`, which therefore has to last until run() returns.
    if (shown == nullptr || !shown->page_stopped()) return after(100, watch);
    // The first sight of the stop notes the count and returns a second later, long enough for an
    // unwanted reload to show up.
    if (loads_when_stopped == -1) {
      loads_when_stopped = loads;
      return after(1000, watch);
    }
    EXPECT_EQ(loads, loads_when_stopped) << "the page was loaded again after the window stopped it";
    // The configuration sets no texts of its own, so the button carries the default one.
    GtkWidget* again = button_labelled(GTK_WIDGET(shown->gtk_window()), PageLostTexts{}.reload);
    if (again == nullptr) {
      ADD_FAILURE() << "the window shows no button that loads the page again";
      // Closing the window lets run() return, so a missing button fails the test instead of
      // hanging it.
      return shown->close();
    }
    gtk_button_clicked(GTK_BUTTON(again));
  };
  // The timer can be set before the app exists, because it fires only when the main loop runs.
  after(100, watch);
  auto app = builder.build(config(), vellumark::assets::fixture_assets());
  ASSERT_TRUE(app.ok()) << app.error().message;
  ASSERT_TRUE((*app)->run().ok());
  EXPECT_EQ(loads_when_stopped, DEATHS_TO_STOP);
  EXPECT_EQ(loads, DEATHS_TO_STOP + 1);
}

}  // namespace
