// GTK dialogs answered asynchronously through the "response" signal.
#include "platform/shell/services/dialog_service.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/base/glib_string.hpp"
#include "platform/log/guarded_call.hpp"
#include "platform/log/log_sink.hpp"
#include "platform/shell/services/dialog_answer.hpp"

namespace vellumark::embedded {
std::string_view dialog_page_script();
}

namespace vellumark::shell {
namespace {

// A missing key and a value of another type both give `fallback`, while an empty string counts as
// given and is returned as it is.
std::string text_option(const Json& args, const char* key, std::string fallback = {}) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Only a JSON true switches an option on; the number 1 or the text "true" reads as false.
bool bool_option(const Json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

// Called from the catch blocks of the finish functions. Rejecting can throw too, and that is
// swallowed so the caller still goes on to release its dialog.
void reject_failed_callback(const std::shared_ptr<Responder>& responder) {
  try {
    responder->reject("the dialog failed");
  } catch (...) {
  }
}

GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

// Lives from the dialog's creation to its response; owned by the signal connection.
struct PendingDialog {
  std::shared_ptr<Responder> responder;
  // Borrowed, so it must outlive the dialog: picks are granted long after call_dialog_service has
  // returned.
  FsScope* scope = nullptr;
  // An owned copy, since the string_view passed in need not last until the response.
  std::string command;
  Json options;
};

// Closing the window or pressing Escape arrives as a response other than OK or YES, so confirm and
// ask answer false for it; a message answers null whatever the response.
void finish_message(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  try {
    if (pending->command == "message") {
      pending->responder->resolve(nullptr);
    } else {
      pending->responder->resolve(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
    }
  } catch (...) {
    reject_failed_callback(pending->responder);
  }
  // Destroying the dialog ends its signal connection, and with it `pending` through
  // destroy_pending, so the answer has to be given before this.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Any response but ACCEPT leaves the answer null, which the page reads as cancelled.
void finish_chooser(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  try {
    Json answer = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
      // The caller owns both the list and its strings, so the names are copied into `picks` before
      // everything is freed.
      GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
      std::vector<std::string> picks;
      for (GSList* item = files; item != nullptr; item = item->next) {
        picks.emplace_back(static_cast<char*>(item->data));
      }
      g_slist_free_full(files, g_free);
      // The grant happens before the answer is resolved, so the page can use a path as soon as it
      // learns it.
      answer = answer_picks(*pending->scope, pending->command, pending->options, picks);
    }
    pending->responder->resolve(std::move(answer));
  } catch (...) {
    reject_failed_callback(pending->responder);
  }
  // A native dialog is no widget and is not destroyed like one: this drops the reference that
  // gtk_file_chooser_native_new returned.
  g_object_unref(dialog);
}

// Malformed input is skipped rather than refused: entries that are not objects and extensions that
// are not strings are passed over, and a filter without a name shows as "Files".
void add_filters(GtkFileChooser* chooser, const Json& args) {
  auto filters = args.find("filters");
  if (filters == args.end() || !filters->is_array()) return;
  for (const Json& entry : *filters) {
    if (!entry.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_option(entry, "name", "Files").c_str());
    auto extensions = entry.find("extensions");
    if (extensions != entry.end() && extensions->is_array()) {
      for (const Json& extension : *extensions) {
        if (!extension.is_string()) continue;
        const std::string text = extension.get<std::string>();
        if (text == "*") {
          gtk_file_filter_add_pattern(filter, "*");
          continue;
        }
        // Match the extension in either case, as users expect of ".PNG" and ".png".
        std::string pattern = "*.";
        // Each ASCII letter becomes a two-letter class and other characters stay exact, so "mp3"
        // gives "*.[mM][pP]3".
        for (char c : text) {
          if (g_ascii_isalpha(c)) {
            pattern += fmt::format("[{}{}]", g_ascii_tolower(c), g_ascii_toupper(c));
          } else if (c == '[' || c == ']' || c == '*' || c == '?') {
            // In brackets a glob character stands for itself: "a*" gives "*.[aA][*]".
            pattern += fmt::format("[{}]", c);
          } else {
            pattern += c;
          }
        }
        gtk_file_filter_add_pattern(filter, pattern.c_str());
      }
    }
    // The new filter's reference is floating and the chooser takes it over, so it is not released
    // here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// An existing folder is simply opened. Otherwise the path is split: "/data/notes.txt" opens
// "/data" if that exists, then a save dialog proposes "notes.txt" even when there is no such file,
// while an open dialog selects the file only if it exists.
void set_default_path(GtkFileChooser* chooser, const std::string& default_path, bool saving) {
  if (default_path.empty()) return;
  if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
    return;
  }
  const GlibString folder(g_path_get_dirname(default_path.c_str()));
  const GlibString name(g_path_get_basename(default_path.c_str()));
  if (g_file_test(folder.get(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, folder.get());
  }
  if (saving) {
    gtk_file_chooser_set_current_name(chooser, name.get());
  } else if (g_file_test(default_path.c_str(), G_FILE_TEST_EXISTS)) {
    gtk_file_chooser_set_filename(chooser, default_path.c_str());
  }
}

// GLib runs this when the signal connection's closure is released, which also covers a dialog
// destroyed along with its parent without any response.
void destroy_pending(gpointer data, GClosure*) {
  call_guarded("dialog", "releasing a closed dialog failed", [data] { delete static_cast<PendingDialog*>(data); });
}

}  // namespace

void call_dialog_service(GtkWindow* parent, FsScope& scope, std::string_view command, const Json& raw_args,
                         std::shared_ptr<Responder> responder) {
  const Json args = dialog_options(raw_args);
  // Nothing owns `pending` until a signal connection takes it, so each branch below must either
  // connect it with destroy_pending or delete it. `responder` is moved from here on and is reached
  // through `pending`.
  auto* pending = new PendingDialog{std::move(responder), &scope, std::string(command), args};

  if (command == "message" || command == "confirm" || command == "ask") {
    const bool question = command != "message";
    // The text goes in through "%s", so a percent sign in the page's message is shown and not read
    // as a format. GTK adds no buttons of its own because the labelled ones follow.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               message_type(text_option(args, "kind")), GTK_BUTTONS_NONE, "%s",
                                               text_option(args, "message").c_str());
    const std::string title = text_option(args, "title", "Vellumark");
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    const DialogButtons buttons = dialog_buttons(command, args);
    if (question) gtk_dialog_add_button(GTK_DIALOG(dialog), buttons.cancel.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons.ok.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog* shown, gint response, gpointer data) {
                            try {
                              finish_message(shown, response, data);
                            } catch (...) {
                              // The responder, dropped unanswered, rejects the call.
                            }
                          }),
                          pending, destroy_pending, GConnectFlags(0));
    gtk_widget_show_all(dialog);
    return;
  }

  if (command == "open" || command == "save") {
    const bool saving = command == "save";
    // A save dialog ignores "directory", and "multiple" below.
    const bool directory = !saving && bool_option(args, "directory");
    const GtkFileChooserAction action = saving      ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
    const std::string title = text_option(args, "title", saving ? "Save" : "Open");
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), parent, action, saving ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, bool_option(args, "multiple") && !saving);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!directory) add_filters(chooser, args);
    set_default_path(chooser, text_option(args, "defaultPath"), saving);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect_data(dialog, "response",
                          G_CALLBACK(+[](GtkNativeDialog* shown, gint response, gpointer data) {
                            try {
                              finish_chooser(shown, response, data);
                            } catch (...) {
                              // The responder, dropped unanswered, rejects the call.
                            }
                          }),
                          pending, destroy_pending, GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return;
  }

  // No dialog was made, so no connection will free `pending`, and it is deleted by hand after the
  // refusal.
  pending->responder->reject(fmt::format("plugin:dialog|{} is not supported", command));
  delete pending;
}

std::string_view dialog_page_script() { return embedded::dialog_page_script(); }

}  // namespace vellumark::shell
