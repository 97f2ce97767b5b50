// Window-bound services over the toolkit handles of a shell window.
#include "platform/shell/window_services.hpp"

#include <gtk/gtk.h>

#include <utility>

#include "platform/shell/services/dialog_service.hpp"

namespace vellumark::shell {
namespace {

GtkWindow* toplevel_of(Window* window) { return window != nullptr ? GTK_WINDOW(window->gtk_window()) : nullptr; }

}  // namespace

void call_dialog_service_on(Window* parent, FsScope& scope, std::string_view command, const Json& args,
                            std::shared_ptr<Responder> responder) {
  call_dialog_service(toplevel_of(parent), scope, command, args, std::move(responder));
}

CommandAnswer call_window_service_on(Window& window, std::string_view command, const Json& args) {
  return call_window_service(toplevel_of(&window), GTK_WIDGET(window.web_view()), command, args);
}

void watch_window_size_of(Window* window, ResizeHandler resized) {
  if (window == nullptr) return;
  watch_window_size(toplevel_of(window), std::move(resized));
}

}  // namespace vellumark::shell
