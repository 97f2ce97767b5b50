// Which local files the asset protocol serves: the projects folder and nothing else.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/shell/asset_scope.hpp"

namespace {

namespace fs = std::filesystem;
using vellumark::shell::checked_asset_path;
using vellumark::shell::projects_only_scope;

class AssetScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vellumark-asset-scope-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "data/Projects/p1");
    fs::create_directories(root_ / "data/ProjectsX");
    fs::create_directories(root_ / "data/logs");
    for (const char* file : {"data/Projects/p1/skin.png", "data/ProjectsX/a.png", "data/logs/x.log", "outside.png",
                             "data/settings.json"}) {
      std::ofstream(root_ / file) << "x";
    }
    fs::create_symlink(root_ / "outside.png", root_ / "data/Projects/p1/link.png");
    fs::create_directory_symlink(root_, root_ / "data/Projects/p1/up");
  }
  void TearDown() override { fs::remove_all(root_); }

  bool allowed(const std::string& path) {
    return checked_asset_path(path, projects_only_scope((root_ / "data").string())).ok();
  }

  fs::path root_;
};

TEST_F(AssetScopeTest, ServesOnlyFilesBelowProjects) {
  const std::string r = root_.string();
  struct Case {
    std::string path;
    bool allowed;
  };
  const Case cases[] = {
      {r + "/data/Projects/p1/skin.png", true},
      {r + "/data/Projects/p1/./skin.png", true},
      {r + "/data/Projects/p1/../p1/skin.png", true},
      {r + "/data/Projects/p1/not-yet.png", true},  // missing files are the reader's 404
      {r + "/data/Projects", false},
      {r + "/data/Projects/", false},
      {r + "/data/ProjectsX/a.png", false},
      {r + "/data/settings.json", false},
      {r + "/data/logs/x.log", false},
      {r + "/outside.png", false},
      {r + "/data/Projects/p1/../../settings.json", false},
      {r + "/data/Projects/p1/link.png", false},  // a link that leads out
      {r + "/data/Projects/p1/up/outside.png", false},
      {"data/Projects/p1/skin.png", false},  // relative
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(allowed(c.path), c.allowed) << c.path;
  }
}

TEST_F(AssetScopeTest, AnswersTheNormalisedPath) {
  auto path = checked_asset_path(root_.string() + "/data/Projects/p1/../p1/skin.png",
                                 projects_only_scope((root_ / "data").string()));
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(*path, fs::canonical(root_ / "data/Projects/p1/skin.png").string());
}

TEST_F(AssetScopeTest, NoScopeRefusesEverything) {
  EXPECT_FALSE(checked_asset_path(root_.string() + "/data/Projects/p1/skin.png", nullptr).ok());
}

}  // namespace
