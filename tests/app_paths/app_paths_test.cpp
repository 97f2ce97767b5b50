// The application data folders follow the XDG base directories, read afresh on every call.
#include "platform/shell/app_paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace vellumark::shell {
namespace {

// Sets or unsets one environment variable for the length of a test.
class EnvScope {
 public:
  // Only the pointer to the name is kept, so the name must outlive the scope, as the string
  // literals used here do. The old value is copied, since setenv may invalidate what getenv
  // returned.
  EnvScope(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    // Null removes the variable while "" sets it to an empty value; the cases below need both.
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // A variable that did not exist before is removed again rather than left empty.
  ~EnvScope() { previous_ ? ::setenv(name_, previous_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// One value is used for both XDG variables, with the roaming and the local folder expected from
// it.
struct BaseDirCase {
  const char* name;
  const char* value;  // of the XDG variable; null when unset
  const char* roaming;
  const char* local;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the bytes of
// the struct.
void PrintTo(const BaseDirCase& c, std::ostream* out) { *out << c.name; }

class BaseDirs : public ::testing::TestWithParam<BaseDirCase> {};

TEST_P(BaseDirs, ResolveUnderTheIdentifier) {
  // HOME is pinned so that the default folders can be written out in the cases. The three scopes
  // restore the environment when the test ends, also after a failed check.
  EnvScope home("HOME", "/home/creator");
  EnvScope data("XDG_DATA_HOME", GetParam().value);
  EnvScope state("XDG_STATE_HOME", GetParam().value);
  EXPECT_EQ(roaming_app_data_dir("com.example.app").value(), GetParam().roaming);
  EXPECT_EQ(local_app_data_dir("com.example.app").value(), GetParam().local);
}

// Unset, empty and relative values all lead to the same defaults, which differ between data
// (.local/share) and state (.local/state). With an absolute value both variables name one base, so
// the two expected folders are equal.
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

// Appended to the base folder, an empty identifier would name the base itself, shared by all
// applications; the call answers with an error instead.
TEST(AppPaths, AnEmptyIdentifierIsRefused) {
  auto folder = roaming_app_data_dir("");
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().message, "the application identifier is empty");
}

// Which folders come back depends on the account running the test, so only their being absolute is
// checked.
TEST(AppPaths, UserFoldersAreAbsolute) {
  EXPECT_TRUE(download_dir("/nonexistent/app-data").value().is_absolute());
  EXPECT_TRUE(temp_dir().is_absolute());
}

// A home of the test's own, with the application data folder inside it.
class DownloadFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vellumark-downloads-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so the pattern has to be a writable string
    // and root_ is read from it only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    home_ = root_ / "home";
    app_data_ = home_ / ".local/share/com.example.app";
    std::filesystem::create_directories(app_data_);
    std::filesystem::create_directories(home_ / "Transfers");
    // The link lies beside home, not in it, so its path shares no prefix with home and only
    // resolving it shows where it leads.
    std::filesystem::create_directory_symlink(home_, root_ / "home-link");
  }
  // remove_all deletes the link itself without following it, and everything else the fixture made
  // lies below root_.
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path root_, home_, app_data_;
};

// A setting is turned down when it is missing or relative, or when it is home, the root or a
// folder above the application data. The data folder is home/.local/share/com.example.app, so
// home/.local and home/.local/share both hold it and fall back, while its subfolder inbox holds
// nothing of it and is accepted as it stands.
TEST_F(DownloadFolder, AFolderThatWouldOpenTooMuchFallsBackToDownloadsInHome) {
  struct Case {
    const char* name;
    std::optional<std::filesystem::path> configured;
    std::filesystem::path expected;
  };
  const std::filesystem::path fallback = home_ / "Downloads";
  const Case cases[] = {
      {"home, the way xdg-user-dirs turns the folder off", home_, fallback},
      {"home with a trailing separator", home_.string() + "/", fallback},
      {"home spelled with a dot", home_ / ".", fallback},
      {"a link to home", root_ / "home-link", fallback},
      {"the root", std::filesystem::path("/"), fallback},
      {"a folder holding the application data", home_ / ".local", fallback},
      {"the data folder's parent", app_data_.parent_path(), fallback},
      {"no setting", std::nullopt, fallback},
      {"a relative setting", std::filesystem::path("Downloads"), fallback},
      {"a folder of its own", home_ / "Transfers", home_ / "Transfers"},
      {"a folder inside the application data", app_data_ / "inbox", app_data_ / "inbox"},
  };
  for (const Case& c : cases) {
    // Each case starts without the fallback folder, so finding it afterwards proves that this very
    // call created it and not an earlier case.
    std::filesystem::remove_all(fallback);
    auto chosen = usable_download_dir(c.configured, home_, app_data_);
    // Stops the test on an error, because the next line reads the value.
    ASSERT_TRUE(chosen.ok()) << c.name;
    EXPECT_EQ(*chosen, c.expected) << c.name;
    if (c.expected == fallback) {
      EXPECT_TRUE(std::filesystem::is_directory(fallback)) << c.name << ": the fallback is created";
    }
  }
}

// The setting is home, which forces the fallback, and the folder already holds a file. The file
// still being there shows that creating the fallback neither fails on an existing folder nor
// empties it.
TEST_F(DownloadFolder, AnExistingFallbackIsKept) {
  std::filesystem::create_directories(home_ / "Downloads");
  std::ofstream(home_ / "Downloads/kept.zip") << "x";
  auto chosen = usable_download_dir(home_, home_, app_data_);
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(*chosen, home_ / "Downloads");
  EXPECT_TRUE(std::filesystem::exists(home_ / "Downloads/kept.zip"));
}

}  // namespace
}  // namespace vellumark::shell
