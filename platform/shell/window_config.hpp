// The settings a window is created with.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vellumark::shell {

enum class Theme { system, light, dark };

struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct WindowConfig {
  std::string label;
  bool create_at_start = true;
  std::string start_page = "index.html";  // a path of the asset table, relative to its root
  std::string title;
  WindowSize size{800, 600};
  std::optional<WindowSize> min_size;
  std::optional<WindowSize> max_size;
  bool centered = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focused = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  Theme theme = Theme::system;
  bool shadow = true;
  // When on, the shell takes files dropped onto the window for itself; off, they reach the page.
  bool native_drag_drop = false;
  bool incognito = false;
  bool zoom_hotkeys = false;
  bool javascript_disabled = false;
  // When set, a close request of the window manager is put to the page first (the event
  // CLOSE_REQUESTED_EVENT) and the window stays open: the page closes it through the window
  // service once it has settled its own work. A page that does not take the event, or does
  // not answer within this time, is not waited for.
  std::optional<std::chrono::milliseconds> page_answers_close;
};

inline constexpr const char* CLOSE_REQUESTED_EVENT = "window-close-requested";
// Object data on a GtkWindow: set by whoever closes it on purpose, so that the close that
// follows is not put to the page again.
inline constexpr const char* CLOSE_GRANTED_KEY = "vellumark-close-granted";

}  // namespace vellumark::shell
