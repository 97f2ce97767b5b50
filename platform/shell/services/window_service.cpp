// Window commands over GtkWindow and its GdkWindow.
#include "platform/shell/services/window_service.hpp"

#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "platform/base/glib_string.hpp"
#include "platform/base/result.hpp"
#include "platform/shell/window_config.hpp"

namespace vellumark::shell {
namespace {

// Carries out window commands, given by name with JSON arguments, by calling GTK and GDK on one
// window. call_window_service compares the name with one command after another, and the first
// match acts or reads and returns; the helpers above it check arguments, read state and convert
// units. GTK counts in logical pixels, so sizes and positions given out are multiplied by the
// scale factor, and a physical size coming in is divided by it. watch_window_size works apart from
// the commands: it ties a resize handler to a widget's signal, with the last reported size kept
// beside it.
bool has_state(GtkWindow* window, GdkWindowState state) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  return native != nullptr && (gdk_window_get_state(native) & state) != 0;
}

// Only a real JSON boolean passes: a missing value, null, 1 or "true" gives the error. The command
// name serves the message alone.
Result<bool> bool_value(std::string_view command, const Json& args) {
  auto value = args.find("value");
  if (value == args.end() || !value->is_boolean()) {
    return make_error(fmt::format("invalid args `value` for command `{}`: expected a boolean", command));
  }
  return value->get<bool>();
}

// {width, height}, {Logical: {...}}, {Physical: {...}} or {type: "Logical"|"Physical", width, height}.
Result<std::pair<int, int>> logical_size(const Json& args, int scale) {
  auto value = args.find("value");
  if (value == args.end() || !value->is_object()) {
    return make_error("invalid args `value` for command `set_size`: expected a size");
  }
  // Points into args, first at the value itself, then at a nested object if there is one. With
  // both keys present Physical wins, being looked up last.
  const Json* size = &*value;
  // A missing type reads as an empty string, so a bare {width, height} counts as logical.
  bool physical = value->value("type", "") == "Physical";
  if (auto logical = value->find("Logical"); logical != value->end()) size = &*logical;
  if (auto device = value->find("Physical"); device != value->end()) {
    size = &*device;
    physical = true;
  }
  auto width = size->find("width");
  auto height = size->find("height");
  // The end checks must come first, since an end iterator may not be dereferenced. A nested value
  // that is no object also lands here, because find on it gives end.
  if (width == size->end() || height == size->end() || !width->is_number() || !height->is_number() ||
      width->get<double>() < 1 || height->get<double>() < 1) {
    return make_error("invalid args `value` for command `set_size`: expected a positive width and height");
  }
  // At scale 2 a physical 1601 x 900 becomes 800 x 450, the fraction being cut off; a logical size
  // is divided by 1.
  const double divisor = physical && scale > 0 ? scale : 1;
  return std::pair{static_cast<int>(width->get<double>() / divisor), static_cast<int>(height->get<double>() / divisor)};
}

// Moving starts only while the primary button is down: a drag begun after the button came up
// would leave the window glued to the pointer.
void begin_move_drag(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  if (native == nullptr) return;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (pointer == nullptr) return;
  GdkModifierType buttons{};
  // Asked for the button mask alone; the position it could give is relative to the window, while
  // the drag below needs root coordinates.
  gdk_window_get_device_position(native, pointer, nullptr, nullptr, &buttons);
  if ((buttons & GDK_BUTTON1_MASK) == 0) return;
  gint x = 0;
  gint y = 0;
  // The drag carries the time of the event being handled, if there is one. gtk_get_current_event
  // returns a copy, so it has to be freed here.
  guint32 time = GDK_CURRENT_TIME;
  if (GdkEvent* event = gtk_get_current_event(); event != nullptr) {
    time = gdk_event_get_time(event);
    gdk_event_free(event);
  }
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window, 1, x, y, time);
}

Json device_size(int width, int height, int scale) { return Json{{"width", width * scale}, {"height", height * scale}}; }

// Either setting is enough for dark: the preference flag, or a theme name ending in "-dark", such
// as "Adwaita-dark". The suffix test is case-sensitive.
std::string theme_of() {
  gboolean prefer_dark = FALSE;
  gchar* theme_text = nullptr;
  // The null ends the property list. The string comes back as a copy the caller owns, hence the
  // GlibString right after.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme_text, nullptr);
  const GlibString theme_name(theme_text);
  const bool dark_name = theme_name != nullptr && g_str_has_suffix(theme_name.get(), "-dark");
  return prefer_dark || dark_name ? "dark" : "light";
}

// The state of one connection, in device pixels. No allocation has a size of -1, so the first one
// is always reported.
struct SizeWatch {
  ResizeHandler resized;
  int width = -1;
  int height = -1;
};

// GTK also emits this signal when a layout pass leaves the size as it was; such repeats are
// dropped. Comparing after scaling means 800 at scale 1 and 800 at scale 2 count as different
// sizes.
void on_size_allocate(GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
  auto* watch = static_cast<SizeWatch*>(data);
  const int scale = gtk_widget_get_scale_factor(widget);
  const int width = allocation->width * scale;
  const int height = allocation->height * scale;
  if (width == watch->width && height == watch->height) return;
  // Stored before the handler runs, so that an allocation it sets off itself is compared with the
  // new size.
  watch->width = width;
  watch->height = height;
  // The caller is GLib's C code, through which no exception may unwind.
  try {
    watch->resized(width, height);
  } catch (...) {
    // A size event lost; the next one carries the size again.
  }
}

}  // namespace

CommandAnswer call_window_service(GtkWindow* window, GtkWidget* view, std::string_view command, const Json& raw_args) {
  if (window == nullptr) {
    return CommandAnswer::of_error(fmt::format("plugin:window|{}: the window is gone", command));
  }
  // Anything but an object, such as null or an array, becomes an empty object, so a command that
  // needs a value refuses it with its own message.
  const Json args = raw_args.is_object() ? raw_args : Json::object();
  GtkWidget* widget = GTK_WIDGET(window);
  const int scale = gtk_widget_get_scale_factor(widget);
  auto done = [] { return CommandAnswer::of_value(nullptr); };
  auto answer = [](Json value) { return CommandAnswer::of_value(std::move(value)); };

  // The comma runs the GTK call, then returns done(). Iconify, maximize and their opposites are
  // requests to the window manager, so a state query right afterwards may still give the old
  // state.
  if (command == "minimize") return gtk_window_iconify(window), done();
  if (command == "unminimize") return gtk_window_deiconify(window), done();
  if (command == "maximize") return gtk_window_maximize(window), done();
  if (command == "unmaximize") return gtk_window_unmaximize(window), done();
  if (command == "toggle_maximize" || command == "internal_toggle_maximize") {
    // The title bar's double click must not maximize a window that may not be resized.
    if (command == "internal_toggle_maximize" && !gtk_window_get_resizable(window)) return done();
    gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
    return done();
  }
  if (command == "close") {
    // The page's own close: it has settled its work, so the close is not put to it again.
    g_object_set_data(G_OBJECT(window), CLOSE_GRANTED_KEY, GINT_TO_POINTER(1));
    // This asks for the close by way of a delete event, so the flag has to be on the window
    // beforehand.
    return gtk_window_close(window), done();
  }
  if (command == "show") return gtk_widget_show(widget), done();
  if (command == "hide") return gtk_widget_hide(widget), done();
  if (command == "set_focus") return gtk_window_present(window), done();
  if (command == "start_dragging") return begin_move_drag(window), done();
  if (command == "is_maximized") return answer(static_cast<bool>(gtk_window_is_maximized(window)));
  // Read from the GdkWindow, which exists only once the window is realized; before that the answer
  // is false.
  if (command == "is_minimized") return answer(has_state(window, GDK_WINDOW_STATE_ICONIFIED));
  if (command == "is_fullscreen") return answer(has_state(window, GDK_WINDOW_STATE_FULLSCREEN));
  if (command == "is_focused") return answer(static_cast<bool>(gtk_window_is_active(window)));
  if (command == "is_visible") return answer(static_cast<bool>(gtk_widget_is_visible(widget)));
  if (command == "is_decorated") return answer(static_cast<bool>(gtk_window_get_decorated(window)));
  if (command == "is_resizable" || command == "is_maximizable") {
    return answer(static_cast<bool>(gtk_window_get_resizable(window)));
  }
  if (command == "is_closable") return answer(static_cast<bool>(gtk_window_get_deletable(window)));
  if (command == "is_minimizable") return answer(true);
  if (command == "set_decorations" || command == "set_fullscreen") {
    // Checked before the window is touched, so a bad argument changes nothing.
    auto value = bool_value(command, args);
    if (!value) return CommandAnswer::of_error(value.error().message);
    if (command == "set_decorations") {
      gtk_window_set_decorated(window, *value);
    } else {
      *value ? gtk_window_fullscreen(window) : gtk_window_unfullscreen(window);
    }
    return done();
  }
  if (command == "set_size") {
    auto size = logical_size(args, scale);
    if (!size) return CommandAnswer::of_error(size.error().message);
    gtk_window_resize(window, size->first, size->second);
    return done();
  }
  if (command == "inner_size") {
    // With a view given, its own allocation is the inner size, without whatever else the window
    // holds.
    GtkWidget* inner = view != nullptr ? view : widget;
    return answer(device_size(gtk_widget_get_allocated_width(inner), gtk_widget_get_allocated_height(inner), scale));
  }
  if (command == "outer_size" || command == "outer_position" || command == "inner_position") {
    GdkWindow* native = gtk_widget_get_window(widget);
    if (native == nullptr) return CommandAnswer::of_error(fmt::format("plugin:window|{}: the window is not shown", command));
    if (command == "inner_position") {
      gint x = 0;
      gint y = 0;
      gdk_window_get_origin(native, &x, &y);
      return answer(Json{{"x", x * scale}, {"y", y * scale}});
    }
    GdkRectangle frame{};
    // The frame includes the window manager's decorations. At scale 2 a frame at 10, 20 is
    // answered as 20, 40.
    gdk_window_get_frame_extents(native, &frame);
    if (command == "outer_position") return answer(Json{{"x", frame.x * scale}, {"y", frame.y * scale}});
    return answer(device_size(frame.width, frame.height, scale));
  }
  if (command == "scale_factor") return answer(static_cast<double>(scale));
  if (command == "theme") return answer(theme_of());
  if (command == "title") {
    // An unset title is null and is answered as an empty string; GTK keeps ownership of the text,
    // so it is copied.
    const gchar* title = gtk_window_get_title(window);
    return answer(std::string(title != nullptr ? title : ""));
  }
  return CommandAnswer::of_error(fmt::format("plugin:window|{} is not supported on this platform", command));
}

// The child is looked up once, now: one added later is not followed, and the window itself is
// watched instead. Each call adds a watch of its own beside earlier ones.
void watch_window_size(GtkWindow* window, ResizeHandler resized) {
  GtkWidget* watched = gtk_bin_get_child(GTK_BIN(window));
  if (watched == nullptr) watched = GTK_WIDGET(window);
  // The connection owns the SizeWatch: GLib calls the lambda when the handler is disconnected or
  // the widget goes away, and the watch is deleted there.
  g_signal_connect_data(
      watched, "size-allocate", G_CALLBACK(on_size_allocate), new SizeWatch{std::move(resized)},
      [](gpointer data, GClosure*) { delete static_cast<SizeWatch*>(data); }, GConnectFlags(0));
}

}  // namespace vellumark::shell
