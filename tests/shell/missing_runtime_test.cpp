// Without a display GTK cannot start, and building the application says the runtime is missing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/shell/app.hpp"

namespace vellumark::assets {
const AssetTable& fixture_assets();
}

namespace {

TEST(ShellBuilder, NoDisplayMeansNoWebviewRuntime) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  vellumark::shell::Builder builder;
  vellumark::shell::AppConfig config;
  config.product_name = config.identifier = "Vellumark";
  vellumark::shell::WindowConfig window;
  window.label = "main";
  config.windows.push_back(window);
  auto app = builder.build(config, vellumark::assets::fixture_assets());
  ASSERT_FALSE(app.ok());
  EXPECT_EQ(app.error().message, "Could not find the webview runtime, make sure it is installed");
}

}  // namespace
