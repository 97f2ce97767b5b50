// Clipboard commands over GtkClipboard.
#include "platform/shell/services/clipboard_service.hpp"

#include <gtk/gtk.h>

#include <fmt/format.h>

namespace vellumark::shell {
namespace {

// Carries out clipboard commands on GTK's clipboard. A write is answered before the call returns;
// a read is answered later in finish_read, and this heap object carries the responder there
// through GTK's untyped data pointer.
struct PendingRead {
  std::shared_ptr<Responder> responder;
};

void finish_read(GtkClipboard*, const gchar* text, gpointer data) {
  // Takes the object back, so it is freed on every path, including a throw.
  std::unique_ptr<PendingRead> pending(static_cast<PendingRead*>(data));
  try {
    if (text == nullptr) {
      pending->responder->reject("the clipboard holds no text");
      return;
    }
    pending->responder->resolve(std::string(text));
  } catch (...) {
    // The responder, dropped unanswered, rejects the call.
  }
}

}  // namespace

void call_clipboard_service(std::string_view command, const Json& args, std::shared_ptr<Responder> responder) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (command == "read_text") {
    gtk_clipboard_request_text(clipboard, finish_read, new PendingRead{std::move(responder)});
    return;
  }
  if (command == "write_text") {
    auto text = args.is_object() ? args.find("text") : args.end();
    // The object test comes first: for other JSON kinds `text` is only a placeholder.
    if (!args.is_object() || text == args.end() || !text->is_string()) {
      responder->reject("invalid args `text` for command `write_text`: expected a string");
      return;
    }
    const std::string& value = text->get_ref<const std::string&>();
    gtk_clipboard_set_text(clipboard, value.data(), static_cast<gint>(value.size()));
    // Asks the clipboard manager to keep the text after the application exits.
    gtk_clipboard_store(clipboard);
    responder->resolve(nullptr);
    return;
  }
  responder->reject(fmt::format("plugin:clipboard-manager|{} is not supported", command));
}

}  // namespace vellumark::shell
