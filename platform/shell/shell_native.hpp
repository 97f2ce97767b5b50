// The shell's GTK and WebKit state, shared by its own source files only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/shell/app.hpp"
#include "platform/shell/asset_responder.hpp"
#include "platform/shell/gobject_ptr.hpp"

namespace vellumark::shell {

struct App::Native {
  GObjectPtr<WebKitWebsiteDataManager> data_manager;
  GObjectPtr<WebKitWebContext> context;
  // Decided once for every window: without a GPU, pages are drawn without compositing layers.
  bool gpu_composites = true;
};

// Registers the "vellumark" scheme on `context`: embedded assets, the command channel and the
// asset protocol. `app` outlives the context.
void register_app_scheme(WebKitWebContext* context, App& app, const assets::AssetTable& assets,
                         AssetScopeCheck asset_scope);

// Answers `request` with `response`; main thread.
void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse response);

}  // namespace vellumark::shell
