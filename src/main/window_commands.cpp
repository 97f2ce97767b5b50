// The window and opening commands and the native menu-event handler.
#include "src/main/window_commands.hpp"

#include <array>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <gio/gio.h>

#include "src/main/fatal.hpp"

namespace vellumark {
namespace {

// Frees the string when the scope ends; g_free accepts null, so the destructor needs no test,
// unlike the one of GErrorHolder. Copying is deleted because two holders would free the same text
// twice.
struct GCharHolder {
  gchar* text = nullptr;
  GCharHolder() = default;
  GCharHolder(const GCharHolder&) = delete;
  GCharHolder& operator=(const GCharHolder&) = delete;
  ~GCharHolder() noexcept { g_free(text); }
};

struct GErrorHolder {
  GError* error = nullptr;
  GErrorHolder() = default;
  GErrorHolder(const GErrorHolder&) = delete;
  GErrorHolder& operator=(const GErrorHolder&) = delete;
  ~GErrorHolder() noexcept {
    if (error != nullptr) g_error_free(error);
  }
};

// The ids hide and show are absent because handle_menu_event acts on them itself instead of
// emitting them.
constexpr std::array<std::string_view, 11> EMITTED_MENU_IDS{
    "import_file", "save_file",     "export_file", "open_project_folder", "reset_project", "save_unfinished_package",
    "report_bug",  "discord",       "quit",        "settings",            "check_updates"};

void must(Status status, std::string_view what) {
  if (!status) {
    fatal_exit(fmt::format("{}: {}", what, status.error().message));
  }
}

}  // namespace

// Answers null whether or not the window exists or takes the focus, so the caller cannot tell a
// failure.
Json bring_to_front(AppHandle* app) {
  if (app != nullptr && app->has_window(MAIN_WINDOW_LABEL)) {
    (void)app->set_focus(MAIN_WINDOW_LABEL);
  }
  return nullptr;
}

bool is_web_or_mail_address(std::string_view text) {
  // Schemes are case-insensitive; g_ascii_strncasecmp keeps the comparison free of the locale.
  for (std::string_view scheme : {"http://", "https://", "mailto:"}) {
    // The size test keeps the comparison inside the view; being strict, it makes a bare mailto:
    // count as a file path.
    if (text.size() > scheme.size() && g_ascii_strncasecmp(text.data(), scheme.data(), scheme.size()) == 0) {
      return true;
    }
  }
  return false;
}

bool open_something(const std::string& path) {
  if (path.empty()) {
    return false;
  }
  GErrorHolder failure;
  if (is_web_or_mail_address(path)) {
    return g_app_info_launch_default_for_uri(path.c_str(), nullptr, &failure.error) != FALSE;
  }
  // g_filename_to_uri accepts only absolute paths, so a relative one is first resolved against the
  // working directory.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) {
    return false;
  }
  GCharHolder uri;
  // A failed conversion fills failure and returns below, so the error is still null, as GLib
  // requires, when the last launch uses it.
  uri.text = g_filename_to_uri(absolute.c_str(), nullptr, &failure.error);
  if (uri.text == nullptr) {
    return false;
  }
  // The cause of a failure is discarded on purpose: the page only learns true or false.
  return g_app_info_launch_default_for_uri(uri.text, nullptr, &failure.error) != FALSE;
}

Status emit_menu_action(AppHandle& app, std::string_view menu_id) { return app.emit("menu-action", Json(menu_id)); }

// A missing main window ends the process before the id is looked at. An id that is neither in the
// list nor hide or show is ignored.
void handle_menu_event(AppHandle& app, std::string_view menu_id) {
  if (!app.has_window(MAIN_WINDOW_LABEL)) {
    fatal_exit("the menu event found no window labelled \"main\"");
  }
  for (std::string_view emitted : EMITTED_MENU_IDS) {
    if (menu_id == emitted) {
      must(emit_menu_action(app, menu_id), "failed to emit the menu action");
      return;
    }
  }
  // "hide" minimises rather than hides, so that the window stays reachable from the task bar.
  if (menu_id == "hide") {
    must(app.minimize(MAIN_WINDOW_LABEL), "failed to minimise the main window");
  } else if (menu_id == "show") {
    must(app.show(MAIN_WINDOW_LABEL), "failed to show the main window");
  }
}

}  // namespace vellumark
