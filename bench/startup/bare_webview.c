/* The baseline of the start-up benchmark: a bare WebKitGTK window showing a web export from a
 * folder on disk through a minimal custom scheme, ending as soon as the first page has loaded.
 *
 *   bare_webview EXPORT_DIR
 */
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

/* Opens one window on the start page of a private "bare" scheme and ends the process from the load
   signal. WebKit calls serve for the requests under that scheme, while on_load watches the view
   for the end of the load. The folder from the command line reaches serve through this static,
   which main sets before the main loop runs. */
static const char *export_dir;

static void serve(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  const char *path = webkit_uri_scheme_request_get_path(request);
  gchar *relative = g_uri_unescape_string(path, NULL);
  gchar *file_path = g_build_filename(export_dir, relative, NULL);
  /* A folder is answered with its index.html, so the start address, whose path is "/", gives
     EXPORT_DIR/index.html. */
  if (g_file_test(file_path, G_FILE_TEST_IS_DIR)) {
    gchar *index = g_build_filename(file_path, "index.html", NULL);
    g_free(file_path);
    file_path = index;
  }
  GFile *file = g_file_new_for_path(file_path);
  GError *error = NULL;
  GFileInputStream *stream = g_file_read(file, NULL, &error);
  if (stream == NULL) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  } else {
    gboolean uncertain = FALSE;
    /* No file data is passed, so the type is guessed from the name alone. */
    gchar *type = g_content_type_guess(file_path, NULL, 0, &uncertain);
    gchar *mime = g_content_type_get_mime_type(type);
    /* A length of -1 means the size is not known in advance. The request keeps its own reference
       to the stream, so ours is dropped below. */
    webkit_uri_scheme_request_finish(request, G_INPUT_STREAM(stream), -1, mime);
    g_free(mime);
    g_free(type);
    g_object_unref(stream);
  }
  g_object_unref(file);
  g_free(file_path);
  g_free(relative);
}

static void on_load(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event == WEBKIT_LOAD_FINISHED) {
    /* Leaves at once, without exit handlers or GTK teardown, so that cleaning up adds nothing to
       the measured time. */
    _exit(0);
  }
}

int main(int argc, char **argv) {
  if (argc != 2) {
    g_printerr("usage: bare_webview EXPORT_DIR\n");
    return 2;
  }
  export_dir = argv[1];
  gtk_init(&argc, &argv);
  WebKitWebContext *context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", serve, NULL, NULL);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget *view = webkit_web_view_new_with_context(context);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
