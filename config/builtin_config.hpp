// The application's configuration, compiled into the executable, and the context built from it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets/asset_table.hpp"
#include "platform/base/result.hpp"
#include "platform/shell/access_policy.hpp"
#include "platform/shell/window_config.hpp"

namespace vellumark {

struct UpdaterSettings {
  // "https://HOST/update/{{target}}/{{current_version}}/{{arch}}"; none when no host is set.
  std::vector<std::string> endpoints;
  std::string public_key;  // Base64 of a minisign public-key file; empty when not set
  std::string windows_install_mode = "passive";
  std::string create_updater_artifacts = "v1Compatible";
  std::string installer_kind = "MSI";
};

struct SecuritySettings {
  std::string content_security_policy;  // empty: pages are served without one
  std::vector<std::string> capabilities;
  std::vector<std::string> asset_protocol_scope;
};

struct BuildSettings {
  std::string frontend_dist;  // relative to the configuration folder
  std::string dev_url;        // development builds only
};

struct BuiltinConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<shell::WindowConfig> windows;
  SecuritySettings security;
  BuildSettings build;
  std::vector<std::string> bundle_icons;
  UpdaterSettings updater;
};

struct AppIdentity {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

inline constexpr int WINDOW_ICON_SIZE = 32;

// The outside hosts the pages call themselves, as base addresses ("https://HOST[:PORT]"); empty
// when the setting is not set. They reach the pages at run time, not through the web build.
struct PageHosts {
  std::string update;  // the update service: changelog and usage events
  std::string uuid;    // the online UUID service
};

struct ApplicationContext {
  BuiltinConfig config;
  AppIdentity identity;
  const assets::AssetTable* assets = nullptr;
  const shell::AccessPolicy* access_policy = nullptr;
  std::array<std::uint8_t, WINDOW_ICON_SIZE * WINDOW_ICON_SIZE * 4> window_icon{};  // RGBA
  std::vector<std::string> page_scripts;  // the services' page scripts, in registration order
  PageHosts page_hosts;
};

// Built once per process, before the application is built. Reads no file; the only settings of
// the machine it reads are the update host and key and the UUID host, which the environment may
// override.
Result<ApplicationContext> create_app_context();

// The update host and public key: the build's values, unless an environment variable of the
// same name is set.
std::string update_host_setting();
std::string update_public_key_setting();
std::string uuid_host_setting();

// For tests: the updater settings for a given host and key, checked.
Result<UpdaterSettings> make_updater_settings(const std::string& host, const std::string& public_key);

// For tests: the pages' hosts for the given settings, each checked as the update host is.
Result<PageHosts> make_page_hosts(const std::string& update_host, const std::string& uuid_host);

}  // namespace vellumark
