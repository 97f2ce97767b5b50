// Control of a page's own window (the title bar's buttons, dragging, sizes and states) on GTK.
#pragma once

#include <functional>
#include <string_view>

#include <gtk/gtk.h>

#include "platform/base/json.hpp"
#include "platform/shell/command_call.hpp"

namespace vellumark::shell {

// Must run on the main thread. `window` is the toplevel, `view` its web view.
//   minimize, unminimize, maximize, unmaximize, toggle_maximize, internal_toggle_maximize,
//   close, show, hide, set_focus, start_dragging                        -> null
//   is_maximized, is_minimized, is_focused, is_visible, is_decorated, is_fullscreen,
//   is_resizable, is_closable, is_maximizable, is_minimizable            -> boolean
//   set_decorations {value}, set_fullscreen {value}                      -> null
//   set_size {value: {width, height} | {Logical: {...}} | {Physical: {...}}} -> null
//   inner_size, outer_size -> {width, height} in device pixels; scale_factor -> number
//   inner_position, outer_position -> {x, y} in device pixels
//   theme -> "dark" or "light"; title -> text
// Every other command answers that it is not supported.
CommandAnswer call_window_service(GtkWindow* window, GtkWidget* view, std::string_view command, const Json& args);

// Calls `resized` with the window's inner size in device pixels whenever it changes.
using ResizeHandler = std::function<void(int width, int height)>;
void watch_window_size(GtkWindow* window, ResizeHandler resized);

}  // namespace vellumark::shell
