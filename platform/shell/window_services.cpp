// Window-bound services over the toolkit handles of a shell window.
#include "platform/shell/window_services.hpp"

#include <gtk/gtk.h>

#include <utility>

#include "platform/shell/services/dialog_service.hpp"

namespace vellumark::shell {
namespace {

// Turns a Window into the GTK handles that the dialog, window and resize services take, and passes
// the call on. The page recovery commands are the exception: they need no handle and work on the
// window's page ledger. A null Window gives a null toplevel, which the dialog service gets as it
// is.
GtkWindow* toplevel_of(Window* window) { return window != nullptr ? GTK_WINDOW(window->gtk_window()) : nullptr; }

}  // namespace

void call_dialog_service_on(Window* parent, FsScope& scope, std::string_view command, const Json& args,
                            std::shared_ptr<Responder> responder) {
  call_dialog_service(toplevel_of(parent), scope, command, args, std::move(responder));
}

CommandAnswer call_window_service_on(Window& window, std::string_view command, const Json& args) {
  return call_window_service(toplevel_of(&window), GTK_WIDGET(window.web_view()), command, args);
}

// True means the command was one of these two and has been dealt with, rejected arguments
// included; the caller must not answer it again.
bool call_page_recovery_on(Window& window, std::string_view command, const CommandCall& call) {
  if (command == "page_recovery") {
    // A missing `wait` counts as false; null is rejected, being no boolean.
    auto wait = call.args.find("wait");
    if (wait != call.args.end() && !wait->is_boolean()) {
      call.responder->reject("invalid args `wait` for command `page_recovery`: expected a boolean");
      return true;
    }
    // Nothing is resolved here: the ledger gets the responder along with the flag.
    window.page_ledger()->take(wait != call.args.end() && wait->get<bool>(), call.responder);
    return true;
  }
  if (command == "set_page_note") {
    auto key = call.args.find("key");
    if (key == call.args.end() || !key->is_string() || key->get_ref<const std::string&>().empty()) {
      call.responder->reject("invalid args `key` for command `set_page_note`: expected a non-empty string");
      return true;
    }
    auto note = call.args.find("note");
    // A missing note is the same as a null one.
    window.page_ledger()->set_note(key->get<std::string>(), note != call.args.end() ? *note : Json(nullptr));
    call.responder->resolve(nullptr);
    return true;
  }
  return false;
}

void watch_window_size_of(Window* window, ResizeHandler resized) {
  if (window == nullptr) return;
  watch_window_size(toplevel_of(window), std::move(resized));
}

}  // namespace vellumark::shell
