// The native menu-event handler.
#include "src/startup/menu_events.hpp"

#include <array>

#include <fmt/format.h>

#include "src/startup/fatal.hpp"

namespace vellumark {
namespace {

// Turns a native menu selection into an action: the ids listed here go to the page as an event,
// "hide" and "show" act on the main window, and any other id does nothing. The window is looked
// for first, so its absence is fatal even for an id that nothing handles.
constexpr std::array<std::string_view, 11> EMITTED_MENU_IDS{
    "import_file", "save_file",     "export_file", "open_project_folder", "reset_project", "save_unfinished_package",
    "report_bug",  "discord",       "quit",        "settings",            "check_updates"};

// For steps whose error has no caller to go to, since the menu handler returns nothing: a failure
// ends the process with the step's text, a colon and the error's message.
void must(Status status, std::string_view what) {
  if (!status) {
    fatal_exit(fmt::format("{}: {}", what, status.error().message));
  }
}

}  // namespace

Status emit_menu_action(AppHandle& app, std::string_view menu_id) { return app.emit("menu-action", Json(menu_id)); }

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
