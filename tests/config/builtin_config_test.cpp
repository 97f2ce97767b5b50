// The built-in configuration: identity, the main window, security and update settings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/builtin_config.hpp"

namespace {

using vellumark::ApplicationContext;
using vellumark::create_app_context;

// Builds the application context from the built-in settings and checks the values that the window,
// the pages and the updater receive. Most tests go through this helper, while the updater's host
// and key rules are also tested directly through make_updater_settings. Two environment variables
// can replace the hosts, and they are read when a context is created. They are shared by the whole
// process, so the tests that set them also unset them, and the tests of default values need them
// absent.
ApplicationContext context() {
  auto made = create_app_context();
  EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message);
  return std::move(made.value());
}

TEST(BuiltinConfig, IdentityAndBuildSettings) {
  ApplicationContext c = context();
  EXPECT_EQ(c.config.product_name, "Vellumark");
  EXPECT_EQ(c.config.version, "1.0.8");
  EXPECT_EQ(c.config.identifier, "Vellumark");
  EXPECT_EQ(c.config.security.content_security_policy, "");
  EXPECT_EQ(c.config.security.capabilities, std::vector<std::string>{"main-capability"});
  EXPECT_EQ(c.config.security.asset_protocol_scope, (std::vector<std::string>{"$APPDATA/**/**", "$APPDATA/Projects/**"}));
  EXPECT_EQ(c.config.build.frontend_dist, "../out");
  EXPECT_EQ(c.identity.name, "Vellumark");
  EXPECT_EQ(c.identity.version, "1.0.8");
  EXPECT_EQ(c.identity.authors, "Orrindale Studios Ltd");
  EXPECT_EQ(c.identity.package_name, "app");
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test: 0 means the description begins with this sentence, whatever follows it.
  EXPECT_EQ(c.identity.description.rfind("A modern desktop application for creating and managing Minecraft resource "
                                         "packs, including worlds, skins, and textures.",
                                         0),
            0u);
  ASSERT_NE(c.assets, nullptr);
  EXPECT_TRUE(c.assets->find("/index.html") != nullptr);
  ASSERT_NE(c.access_policy, nullptr);
  EXPECT_EQ(c.access_policy->capability, "main-capability");
}

TEST(BuiltinConfig, OneMainWindowThatCannotShrinkAndHasNoNativeFrame) {
  ApplicationContext c = context();
  ASSERT_EQ(c.config.windows.size(), 1u);
  const vellumark::shell::WindowConfig& w = c.config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Vellumark");
  EXPECT_EQ(w.start_page, "index.html");
  EXPECT_EQ(w.size, (vellumark::shell::WindowSize{1280, 800}));
  // The minimum equals the starting size, which is what keeps the window from shrinking although
  // it is resizable.
  EXPECT_EQ(w.min_size, (vellumark::shell::WindowSize{1280, 800}));
  EXPECT_FALSE(w.max_size.has_value());
  EXPECT_TRUE(w.centered && w.visible && w.focused && w.resizable && w.closable);
  EXPECT_FALSE(w.decorations);
  EXPECT_FALSE(w.native_drag_drop);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.always_on_top || w.transparent);
  EXPECT_EQ(w.theme, vellumark::shell::Theme::dark);
}

TEST(BuiltinConfig, WindowIconIsAnOpaqueTileWithTransparentCorners) {
  ApplicationContext c = context();
  // 32 by 32 pixels at 4 bytes each make 4096 bytes.
  ASSERT_EQ(c.window_icon.size(), 4096u);
  EXPECT_EQ(c.window_icon[3], 0);                       // top-left corner
  // Row 16, column 16 is pixel 528; its bytes start at 2112, and the alpha byte is the fourth, at
  // 2115.
  EXPECT_EQ(c.window_icon[(16 * 32 + 16) * 4 + 3], 255);  // centre
}

TEST(UpdaterSettings, EmptyByDefaultSoNothingLeavesTheMachine) {
  auto updater = vellumark::make_updater_settings("", "");
  ASSERT_TRUE(updater.ok());
  EXPECT_TRUE(updater->endpoints.empty());
  EXPECT_TRUE(updater->public_key.empty());
  EXPECT_EQ(updater->windows_install_mode, "passive");
}

TEST(UpdaterSettings, HostBecomesTheEndpoint) {
  struct Case {
    const char* host;
    const char* endpoint;
  };
  // A bare host gets https, a trailing slash is dropped so that no double slash appears, and a
  // given http or https scheme is kept along with its port, also for a bracketed IPv6 address. The
  // braces stay in the endpoint as literal placeholders.
  const Case cases[] = {
      {"updates.example.org", "https://updates.example.org/update/{{target}}/{{current_version}}/{{arch}}"},
      {"updates.example.org/", "https://updates.example.org/update/{{target}}/{{current_version}}/{{arch}}"},
      {"http://127.0.0.1:8123", "http://127.0.0.1:8123/update/{{target}}/{{current_version}}/{{arch}}"},
      {"https://[::1]:9", "https://[::1]:9/update/{{target}}/{{current_version}}/{{arch}}"},
  };
  for (const Case& c : cases) {
    auto updater = vellumark::make_updater_settings(c.host, "");
    ASSERT_TRUE(updater.ok()) << c.host;
    EXPECT_EQ(updater->endpoints, std::vector<std::string>{c.endpoint}) << c.host;
  }
}

TEST(UpdaterSettings, SettingsThatDoNotParseStopTheContext) {
  // One host for each kind of refusal: a space, a path after the host, a scheme other than http or
  // https, and a query.
  for (const char* host : {"bad host", "evil.example/../x", "ftp://x", "a?b"}) {
    auto updater = vellumark::make_updater_settings(host, "");
    ASSERT_FALSE(updater.ok()) << host;
    EXPECT_EQ(updater.error().message, std::string("invalid update host \"") + host + "\"");
  }
  // The host is empty in both calls, which is accepted on its own, so the outcome depends on the
  // key alone: text that is not base64 fails.
  EXPECT_FALSE(vellumark::make_updater_settings("", "not base64 !").ok());
  EXPECT_TRUE(vellumark::make_updater_settings("", "dW50cnVzdGVkIGNvbW1lbnQ=").ok());
}

TEST(PageHosts, TheEnvironmentGivesThePagesTheirHostsAsBaseAddresses) {
  EXPECT_EQ(context().page_hosts.update, "");
  EXPECT_EQ(context().page_hosts.uuid, "");
  ASSERT_EQ(setenv("VELLUMARK_UPDATE_HOST", "http://127.0.0.1:4567/", 1), 0);
  ASSERT_EQ(setenv("VELLUMARK_UUID_HOST", "uuids.example", 1), 0);
  ApplicationContext c = context();
  // The context holds its own copies of the hosts, so the checks below still see them. Unsetting
  // this variable here also leaves the UUID host as the only bad setting for the second context.
  unsetenv("VELLUMARK_UPDATE_HOST");
  EXPECT_EQ(c.page_hosts.update, "http://127.0.0.1:4567");
  EXPECT_EQ(c.page_hosts.uuid, "https://uuids.example");

  // The last argument 1 overwrites the value set earlier; with 0 the old, valid host would stay
  // and creation would succeed.
  ASSERT_EQ(setenv("VELLUMARK_UUID_HOST", "uuids.example/../x", 1), 0);
  auto broken = create_app_context();
  unsetenv("VELLUMARK_UUID_HOST");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().message, "invalid UUID service host \"uuids.example/../x\"");
}

TEST(UpdaterSettings, EnvironmentOverridesTheBuildSetting) {
  ASSERT_EQ(setenv("VELLUMARK_UPDATE_HOST", "http://127.0.0.1:4567", 1), 0);
  ApplicationContext c = context();
  unsetenv("VELLUMARK_UPDATE_HOST");
  // The same variable feeds the page host and the updater's endpoint, so one override moves both.
  EXPECT_EQ(c.config.updater.endpoints,
            std::vector<std::string>{"http://127.0.0.1:4567/update/{{target}}/{{current_version}}/{{arch}}"});

  ASSERT_EQ(setenv("VELLUMARK_UPDATE_HOST", "no spaces allowed", 1), 0);
  auto broken = create_app_context();
  unsetenv("VELLUMARK_UPDATE_HOST");
  // A malformed override fails the whole context instead of falling back to the built-in host.
  EXPECT_FALSE(broken.ok());
}

}  // namespace
