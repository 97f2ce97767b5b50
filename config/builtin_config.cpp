// The built-in configuration's values and the building of the application context.
#include "config/builtin_config.hpp"

#include <sodium.h>

#include <cctype>
#include <cstdlib>
#include <string_view>
#include <tuple>

#include "config/build_settings.hpp"
#include "config/permission_set.hpp"
#include "config/window_icon.hpp"
#include "platform/base/version.hpp"

namespace vellumark::assets {
// Fills an application context from constants, build settings and three environment variables, and
// checks it before handing it out. The window and the permission set come first, then the updater
// settings and page hosts, then the checks of version and asset scope. The first failure ends the
// work with an error, so a caller gets a complete context or none. Hosts for the updater and for
// the pages pass through the same check. The assets and the access policy are held as pointers,
// not copied into the context.
const AssetTable& embedded_assets();  // generated from the web export
}

namespace vellumark {

namespace {

shell::WindowConfig main_window_config() {
  shell::WindowConfig window;
  window.label = "main";
  window.create_at_start = true;
  window.start_page = "index.html";
  window.title = "Vellumark";
  window.size = {1280, 800};
  // The same as the starting size, so the window can grow but not shrink below it.
  window.min_size = shell::WindowSize{1280, 800};
  window.max_size = std::nullopt;
  window.centered = true;
  window.resizable = window.maximizable = window.minimizable = window.closable = true;
  window.decorations = false;  // the page draws its own title bar
  window.visible = window.focused = true;
  window.fullscreen = window.maximized = window.transparent = false;
  window.always_on_top = window.always_on_bottom = window.visible_on_all_workspaces = false;
  window.content_protected = window.skip_taskbar = false;
  window.theme = shell::Theme::dark;
  window.shadow = true;
  window.native_drag_drop = false;  // dropped files must reach the page's drop zones
  window.incognito = window.zoom_hotkeys = window.javascript_disabled = false;
  // The page asks before a close with a project open and saves first; a hung page is not waited for.
  window.page_answers_close = std::chrono::seconds(5);
  return window;
}

// Accepts exactly three runs of digits separated by dots. Each dot needs a digit before it and
// resets the digit count: "1.0.8" ends with parts 2 and digits 1 and passes, while "1..8" fails at
// the second dot, "1.0." ends with digits 0, and "1.0.8-beta" fails at the hyphen.
bool is_semantic_version(std::string_view text) {
  int parts = 0;
  std::size_t digits = 0;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      ++digits;
    } else if (c == '.' && digits > 0) {
      ++parts;
      digits = 0;
    } else {
      return false;
    }
  }
  return parts == 2 && digits > 0;
}

// A host, optionally with a port; or a base address that names its scheme, for a local test
// server ("http://127.0.0.1:8123"), which is used as given.
Result<std::string> host_base(const std::string& setting, std::string_view what) {
  std::string_view host = setting;
  std::string scheme = "https://";
  for (std::string_view given : {"https://", "http://"}) {
    if (host.substr(0, given.size()) == given) {
      scheme = given;
      host.remove_prefix(given.size());
    }
  }
  // Callers append paths that begin with "/", so a trailing slash left here would be doubled.
  while (!host.empty() && host.back() == '/') {
    host.remove_suffix(1);
  }
  bool good = !host.empty();
  for (char c : host) {
    good = good && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == ':' || c == '[' ||
                    c == ']');
  }
  if (!good) {
    return make_error("invalid " + std::string(what) + " \"" + setting + "\"");
  }
  return scheme + std::string(host);
}

std::string setting(const char* name, const char* built_in) {
  const char* value = std::getenv(name);
  // A variable that is set but empty still replaces the built-in value, which is how a host or key
  // can be switched off from the environment. The text is copied into the returned string.
  return value != nullptr ? value : built_in;
}

}  // namespace

std::string update_host_setting() { return setting("VELLUMARK_UPDATE_HOST", VELLUMARK_UPDATE_HOST_DEFAULT); }

std::string update_public_key_setting() {
  return setting("VELLUMARK_UPDATE_PUBKEY", VELLUMARK_UPDATE_PUBKEY_DEFAULT);
}

std::string uuid_host_setting() { return setting("VELLUMARK_UUID_HOST", VELLUMARK_UUID_HOST_DEFAULT); }

Result<PageHosts> make_page_hosts(const std::string& update_host, const std::string& uuid_host) {
  PageHosts hosts;
  // The tuples carry pointers, so writing through base fills hosts even though each tuple is
  // copied by the loop.
  for (auto [setting, what, base] : {std::tuple{&update_host, "update host", &hosts.update},
                                     std::tuple{&uuid_host, "UUID service host", &hosts.uuid}}) {
    // A host that is not set is no error; its base address stays empty.
    if (setting->empty()) continue;
    Result<std::string> checked = host_base(*setting, what);
    if (!checked) return checked.error();
    *base = std::move(*checked);
  }
  return hosts;
}

Result<UpdaterSettings> make_updater_settings(const std::string& host, const std::string& public_key) {
  UpdaterSettings updater;
  if (!host.empty()) {
    Result<std::string> base = host_base(host, "update host");
    if (!base) {
      return base.error();
    }
    // The parts in double braces are added as literal text; nothing here fills them in.
    updater.endpoints.push_back(*base + "/update/{{target}}/{{current_version}}/{{arch}}");
  }
  if (!public_key.empty()) {
    // Base64 turns four characters into at most three bytes, so a buffer as long as the text is
    // large enough. The bytes serve only as a check; the setting is kept as text.
    std::vector<unsigned char> decoded(public_key.size());
    std::size_t length = 0;
    // sodium_init returns 1 when the library was already started, so only a negative result is a
    // failure. With no characters to ignore and no end pointer given, the decoder refuses line
    // breaks, spaces and anything left over after the Base64.
    if (sodium_init() < 0 ||
        sodium_base642bin(decoded.data(), decoded.size(), public_key.data(), public_key.size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length == 0) {
      return make_error("invalid update public key: not Base64");
    }
    updater.public_key = public_key;
  }
  return updater;
}

Result<ApplicationContext> create_app_context() {
  ApplicationContext context;
  BuiltinConfig& config = context.config;
  config.product_name = "Vellumark";
#ifdef VELLUMARK_REPORTED_VERSION
  // Only the update checks' second executable reports another version than its own.
  config.version = VELLUMARK_REPORTED_VERSION;
#else
  config.version = APP_VERSION;
#endif
  config.identifier = "Vellumark";
  config.windows = {main_window_config()};

  config.security.content_security_policy = "";
  // This loader returns an error that can be passed on, whereas main_capability_policy, used
  // further down, aborts the process on a malformed set. Loading here first means a bad set is
  // reported to the caller.
  auto policy = load_main_capability_policy();
  if (!policy) {
    return make_error("invalid permission set: " + policy.error().message);
  }
  config.security.capabilities = {policy->capability};
  config.security.asset_protocol_scope = policy->asset_scope;

  config.build.frontend_dist = "../out";
  config.build.dev_url = "http://localhost:3000";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};

  Result<UpdaterSettings> updater = make_updater_settings(update_host_setting(), update_public_key_setting());
  if (!updater) {
    return updater.error();
  }
  config.updater = std::move(*updater);
  // The update host serves twice: the updater got an endpoint pattern built on it, the pages get
  // the plain base address.
  Result<PageHosts> page_hosts = make_page_hosts(update_host_setting(), uuid_host_setting());
  if (!page_hosts) {
    return page_hosts.error();
  }
  context.page_hosts = std::move(*page_hosts);

  if (!is_semantic_version(config.version)) {
    return make_error("invalid version \"" + config.version + "\"");
  }
  // Made-up folders, there only so that the patterns can be expanded. The resulting globs are
  // dropped; what counts is that a malformed pattern stops the start with an error naming it.
  const shell::ScopeFolders probe{"/app-data", "/app-local-data", "/download"};
  for (const std::string& pattern : config.security.asset_protocol_scope) {
    if (Result<shell::PathGlob> glob = shell::expand_scope_pattern(pattern, probe); !glob) {
      return make_error("invalid asset scope \"" + pattern + "\": " + glob.error().message);
    }
  }

  context.assets = &assets::embedded_assets();
  // Name and version are copied from the configuration, so both must be set before this point.
  context.identity = AppIdentity{
      config.product_name,
      config.version,
      "Orrindale Studios Ltd",
      "A modern desktop application for creating and managing Minecraft resource packs, including worlds, skins, "
      "and textures. It offers a user-friendly interface with drag-and-drop support, real-time previews and "
      "multi-language capabilities, so creators can prepare their packs for distribution in one place.",
      "app",
  };
  // Points to the process-wide static policy. The one loaded above is a local and would be gone
  // once this function returns.
  context.access_policy = &main_capability_policy();
  context.window_icon = window_icon_rgba();
  return context;
}

}  // namespace vellumark
