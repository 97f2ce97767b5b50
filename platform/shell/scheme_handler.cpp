// The "vellumark" scheme: embedded assets for everyone, the command channel and local files only
// for our own pages.
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>

#include <exception>
#include <memory>
#include <variant>

#include "platform/log/guarded_call.hpp"
#include "platform/log/log_sink.hpp"
#include "platform/shell/channel.hpp"
#include "platform/shell/shell_native.hpp"

namespace vellumark::shell {

namespace {

// Routes each request of the app's URI scheme by its path prefix: INVOKE_PREFIX leads to the
// command channel, ASSET_PREFIX to files on disk, and anything else to the embedded asset table.
// The first two must pass from_own_page before they are served. A command goes out through
// App::dispatch and may be answered later from another thread, while files and assets are finished
// before the handler returns. The one SchemeState is made by register_app_scheme and freed by
// WebKit; it holds App and the asset table by reference, so both must outlive the registration.
struct SchemeState {
  App& app;
  const assets::AssetTable& assets;
  AssetScopeCheck asset_scope;
};

// Ends the request as a failed load rather than as an HTTP response, so the page gets no status or
// body to read. WebKit does not take the error over, hence the free afterwards.
void finish_refused(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// A page of our origin, and a request that did not come from a frame of another origin inside
// it (WebKit sends an Origin header with every POST and every cross-origin request).
bool from_own_page(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* page = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  // A request without a view, or from a view that has no URI yet, counts as foreign.
  if (page == nullptr || !is_app_origin_uri(page)) {
    return false;
  }
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  // A missing Origin passes because a same-origin GET may carry none; one that is present must
  // equal APP_ORIGIN as a whole, not just begin with it.
  return origin == nullptr || std::string_view(origin) == APP_ORIGIN;
}

// An absent header and an empty one look the same to the caller: both give "".
std::string header_value(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
  return value != nullptr ? value : "";
}

Result<std::vector<std::uint8_t>> read_body(WebKitURISchemeRequest* request) {
  // The getter hands over a reference, which GObjectPtr drops on every return path.
  GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  std::vector<std::uint8_t> body;
  // No stream means no body, which is valid for a command that takes no payload.
  if (!stream) {
    return body;
  }
  // Most bodies are a few hundred bytes; a big one (a file written by the page) grows the vector
  // geometrically instead of zero-filling a megabyte for every call.
  constexpr gsize CHUNK = 64 << 10;
  const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(CHUNK);
  for (;;) {
    GError* error = nullptr;
    // Blocks until some bytes arrive and may return fewer than CHUNK, so only 0 marks the end. A
    // body of 150,000 bytes takes at least three reads (65,536 + 65,536 + 18,928) and then the one
    // that returns 0.
    gssize got = g_input_stream_read(stream.get(), chunk.get(), CHUNK, nullptr, &error);
    if (got < 0) {
      std::string message = error->message;
      g_error_free(error);
      return make_error("cannot read the request body: " + message);
    }
    if (got == 0) {
      return body;
    }
    body.insert(body.end(), chunk.get(), chunk.get() + got);
  }
}

void serve_command(SchemeState& state, WebKitURISchemeRequest* request, const std::string& path) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // Insisting on POST also supports from_own_page: a POST carries the Origin header by which a
  // foreign frame is told apart, while a GET might lack it.
  if (method == nullptr || std::string_view(method) != "POST") {
    finish_scheme_request(request, text_response(405, "commands are sent with POST"));
    return;
  }
  Result<std::vector<std::uint8_t>> body = read_body(request);
  if (!body) {
    // Failures before dispatch are encoded as command answers too, so the page receives them in
    // the same form as a command's own error.
    finish_scheme_request(request, encode_answer(CommandAnswer::of_error(body.error().message)));
    return;
  }
  Result<ChannelRequest> parsed =
      parse_channel_request(path, header_value(request, "Content-Type"), header_value(request, "Shell-Args"),
                            std::move(*body));
  if (!parsed) {
    finish_scheme_request(request, encode_answer(CommandAnswer::of_error(parsed.error().message)));
    return;
  }
  // The answer may come from any thread; the request is finished on the main loop, and the
  // reference keeps it alive until then.
  auto pending = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(GObjectPtr<WebKitURISchemeRequest>::ref(request));
  auto deliver = [pending](CommandAnswer answer) {
    post_to_main([pending, answer = std::move(answer)]() mutable {
      finish_scheme_request(pending->get(), encode_answer(std::move(answer)));
      // Drops the reference on the main loop, so a copy of this callback that lives on in another
      // thread holds only an empty pointer.
      pending->reset();
    });
  };
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  // The window is a borrowed pointer stored on the view; a view without one gives an empty label
  // below.
  auto* window = view != nullptr ? static_cast<Window*>(g_object_get_data(G_OBJECT(view), "vellumark-window")) : nullptr;
  CommandCall call;
  call.name = std::move(parsed->name);
  call.args = std::move(parsed->args);
  call.body = std::move(parsed->body);
  call.window_label = window != nullptr ? window->label() : "";
  const char* page = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  call.local_page = page != nullptr && is_app_origin_uri(page);
  // Must be built before `call` is moved into dispatch, since it takes the name from it.
  call.responder = std::make_shared<OnceResponder>(call.name, std::move(deliver));
  state.app.dispatch(std::move(call));
}

void serve_local_file(SchemeState& state, WebKitURISchemeRequest* request, const std::string& path) {
  // The substr cannot run past the end, because handle sends only paths that start with
  // ASSET_PREFIX here.
  auto opened = open_asset(std::string_view(path).substr(ASSET_PREFIX.size()), state.asset_scope);
  if (auto* failure = std::get_if<AssetOpenFailure>(&opened)) {
    finish_scheme_request(request, text_response(failure->refusal == AssetRefusal::missing ? 404 : 403,
                                                 failure->message));
    return;
  }
  OpenedAsset& file = std::get<OpenedAsset>(opened);
  // Streamed from the descriptor that was checked: a large image never sits in memory whole.
  GObjectPtr<GInputStream> stream(g_unix_input_stream_new(file.fd.release(), TRUE));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(file.size)));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(content_type_for(file.path)).c_str());
  // Makes a cached copy be revalidated before reuse, as the file may change between loads.
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // The response takes ownership of `headers`, so they are not unreferenced here.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void handle(SchemeState& state, WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  Result<std::string> path = request_path(uri);
  if (!path) {
    finish_scheme_request(request, text_response(400, path.error().message));
    return;
  }
  // rfind with position 0 tests only the start of the path, so a prefix that occurs further on
  // does not count.
  bool command = path->rfind(INVOKE_PREFIX, 0) == 0;
  bool local_file = path->rfind(ASSET_PREFIX, 0) == 0;
  if (command || local_file) {
    if (!from_own_page(request)) {
      log_warn("shell", "refused {} from a page of another origin", command ? "a command call" : "a local file");
      finish_refused(request, "not allowed from this page");
      return;
    }
    command ? serve_command(state, request, *path) : serve_local_file(state, request, *path);
    return;
  }
  finish_scheme_request(request, respond_with_asset(state.assets, uri));
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto describe = [request] {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    return "custom protocol failed on " + std::string(uri != nullptr ? uri : "");
  };
  // WebKit calls this from C, so an exception out of handle has to stop here.
  if (call_guarded("shell", describe, [&] { handle(*static_cast<SchemeState*>(data), request); })) return;
  // Every request is finished, or its page waits for ever.
  try {
    // Building this reply allocates and can throw again; that is swallowed, since nothing may
    // unwind into WebKit.
    finish_scheme_request(request, text_response(500, "internal error"));
  } catch (...) {
  }
}

}  // namespace

void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse response) {
  // The bytes are wrapped, not copied: the vector lives on the heap until the last reference to
  // the GBytes goes and the callback deletes it.
  auto* body = new std::vector<std::uint8_t>(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); },
                                             body);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  gint64 size = static_cast<gint64>(g_bytes_get_size(bytes));
  // The stream holds its own reference, so ours can go once the size has been read.
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> reply(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), response.reason.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (name == "Content-Type") {
      // WebKit keeps the content type apart from the headers, so it is set in both places. The
      // name is compared with its exact case.
      webkit_uri_scheme_response_set_content_type(reply.get(), value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

void register_app_scheme(WebKitWebContext* context, App& app, const assets::AssetTable& assets,
                         AssetScopeCheck asset_scope) {
  // Owned by the registration: WebKit runs the deleter passed below when it drops the handler.
  auto* state = new SchemeState{app, assets, std::move(asset_scope)};
  webkit_web_context_register_uri_scheme(context, std::string(APP_SCHEME).c_str(), on_scheme_request, state,
                                         [](gpointer owned) { delete static_cast<SchemeState*>(owned); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(APP_SCHEME).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(APP_SCHEME).c_str());
}

}  // namespace vellumark::shell
