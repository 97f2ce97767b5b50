// The application data folders follow the XDG base directories, read afresh on every call.
#include "platform/shell/app_paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vellumark::shell {
namespace {

// Sets or unsets one environment variable for the length of a test.
class EnvScope {
 public:
  EnvScope(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~EnvScope() { previous_ ? ::setenv(name_, previous_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

struct BaseDirCase {
  const char* name;
  const char* value;  // of the XDG variable; null when unset
  const char* roaming;
  const char* local;
};

void PrintTo(const BaseDirCase& c, std::ostream* out) { *out << c.name; }

class BaseDirs : public ::testing::TestWithParam<BaseDirCase> {};

TEST_P(BaseDirs, ResolveUnderTheIdentifier) {
  EnvScope home("HOME", "/home/creator");
  EnvScope data("XDG_DATA_HOME", GetParam().value);
  EnvScope state("XDG_STATE_HOME", GetParam().value);
  EXPECT_EQ(roaming_app_data_dir("com.example.app").value(), GetParam().roaming);
  EXPECT_EQ(local_app_data_dir("com.example.app").value(), GetParam().local);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BaseDirs,
    ::testing::Values(BaseDirCase{"Set", "/data/xdg", "/data/xdg/com.example.app", "/data/xdg/com.example.app"},
                      BaseDirCase{"Unset", nullptr, "/home/creator/.local/share/com.example.app",
                                  "/home/creator/.local/state/com.example.app"},
                      BaseDirCase{"Empty", "", "/home/creator/.local/share/com.example.app",
                                  "/home/creator/.local/state/com.example.app"},
                      BaseDirCase{"RelativeIsIgnored", "rel/dir", "/home/creator/.local/share/com.example.app",
                                  "/home/creator/.local/state/com.example.app"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppPaths, AnEmptyIdentifierIsRefused) {
  auto folder = roaming_app_data_dir("");
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().message, "the application identifier is empty");
}

TEST(AppPaths, UserFoldersAreAbsolute) {
  EXPECT_TRUE(download_dir().value().is_absolute());
  EXPECT_TRUE(temp_dir().is_absolute());
}

}  // namespace
}  // namespace vellumark::shell
