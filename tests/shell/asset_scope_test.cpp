// Which local files the asset protocol serves: regular files of the projects folder and nothing else.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "platform/shell/asset_scope.hpp"

namespace {

namespace fs = std::filesystem;
using vellumark::shell::AssetOpenFailure;
using vellumark::shell::AssetRefusal;
using vellumark::shell::checked_asset_path;
using vellumark::shell::open_asset;
using vellumark::shell::OpenedAsset;
using vellumark::shell::projects_only_scope;

// Judges and opens asset paths against a real folder tree that is built afresh for each test and
// removed afterwards. The fixture lays files inside the projects folder, beside it and above it,
// and puts links inside it that lead out. One group of tests asks checked_asset_path for its
// verdict and its normalised path; the other calls open_asset and looks at which half of the
// variant comes back, an OpenedAsset with path, size and descriptor or an AssetOpenFailure with
// its refusal. The swap test joins the two by changing the disk between verdict and opening.
class AssetScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vellumark-asset-scope-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a mutable
    // string and root_ is taken from it afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "data/Projects/p1");
    // Shares its first letters with Projects, so a scope that compared bare text prefixes would
    // let its files through.
    fs::create_directories(root_ / "data/ProjectsX");
    fs::create_directories(root_ / "data/logs");
    for (const char* file : {"data/Projects/p1/skin.png", "data/ProjectsX/a.png", "data/logs/x.log", "outside.png",
                             "data/settings.json"}) {
      std::ofstream(root_ / file) << "x";
    }
    fs::create_symlink(root_ / "outside.png", root_ / "data/Projects/p1/link.png");
    // Leads from inside the projects folder back to the root: up/outside.png reads as a path below
    // Projects but resolves to root_/outside.png.
    fs::create_directory_symlink(root_, root_ / "data/Projects/p1/up");
  }
  // remove_all deletes links without following them, so the "up" link does not send it round in a
  // circle.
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
  // Dots are resolved before the verdict: in p1/../../settings.json the first step up reaches
  // Projects and the second data, which leaves data/settings.json, outside the scope.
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
  // The expected path goes through canonical too, because the temporary folder may itself be
  // reached through a link.
  EXPECT_EQ(*path, fs::canonical(root_ / "data/Projects/p1/skin.png").string());
}

// Stops at the end of the file and equally at a read error, so a failed read shows up as missing
// bytes in the comparison.
std::string read_all(int fd) {
  std::string bytes;
  char buffer[256];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(got));
  return bytes;
}

TEST_F(AssetScopeTest, OpensAFileInTheScopeAndTellsWhereItIs) {
  // Replaces the fixture's single byte; the stream is a temporary that closes with this statement,
  // so all six bytes are on disk before the file is opened.
  std::ofstream(root_ / "data/Projects/p1/skin.png", std::ios::trunc) << "pixels";
  auto opened = open_asset(root_.string() + "/data/Projects/p1/../p1/skin.png",
                           projects_only_scope((root_ / "data").string()));
  ASSERT_TRUE(std::holds_alternative<OpenedAsset>(opened)) << std::get<AssetOpenFailure>(opened).message;
  OpenedAsset& file = std::get<OpenedAsset>(opened);
  EXPECT_EQ(file.path, fs::canonical(root_ / "data/Projects/p1/skin.png").string());
  EXPECT_EQ(file.size, 6u);
  EXPECT_EQ(read_all(file.fd.get()), "pixels");
}

TEST_F(AssetScopeTest, RefusesWhatCannotBeServed) {
  // Nobody opens this pipe for writing, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo((root_ / "data/Projects/p1/pipe.png").c_str(), 0600), 0);
  fs::create_directories(root_ / "data/Projects/p1/folder.png");
  struct Case {
    const char* name;
    std::string path;
    AssetRefusal refusal;
  };
  const std::string r = root_.string();
  // A missing file is told as missing only inside the scope; elsewhere the answer is outside_scope
  // whether the file exists or not.
  const Case cases[] = {
      {"a missing file in the scope", r + "/data/Projects/p1/not-yet.png", AssetRefusal::missing},
      {"a missing file elsewhere", r + "/data/elsewhere.png", AssetRefusal::outside_scope},
      {"a file elsewhere", r + "/outside.png", AssetRefusal::outside_scope},
      {"a link that leads out", r + "/data/Projects/p1/link.png", AssetRefusal::outside_scope},
      {"a named pipe, which must not block", r + "/data/Projects/p1/pipe.png", AssetRefusal::outside_scope},
      {"a folder", r + "/data/Projects/p1/folder.png", AssetRefusal::outside_scope},
  };
  for (const Case& c : cases) {
    auto opened = open_asset(c.path, projects_only_scope((root_ / "data").string()));
    ASSERT_TRUE(std::holds_alternative<AssetOpenFailure>(opened)) << c.name;
    EXPECT_EQ(std::get<AssetOpenFailure>(opened).refusal, c.refusal) << c.name;
  }
}

// The file is replaced by a link to a file outside while the path is being checked: what is
// served is decided by what was opened, not by the path that was checked.
TEST_F(AssetScopeTest, ALinkSwappedInDuringTheCheckDoesNotLeadOut) {
  std::ofstream(root_ / "outside.png", std::ios::trunc) << "secret";
  const fs::path served = root_ / "data/Projects/p1/skin.png";
  auto projects = projects_only_scope((root_ / "data").string());
  bool swapped = false;
  auto swapping_scope = [&](std::string_view path) {
    // The verdict is taken while the regular file is still there and returned after the swap, so
    // the path passes the check and only the opened file can give the link away.
    const bool allowed = projects(path);
    // One swap is enough; a later call of the scope finds the link already in place and judges
    // that.
    if (!swapped) {
      swapped = true;
      fs::remove(served);
      fs::create_symlink(root_ / "outside.png", served);
    }
    return allowed;
  };
  auto opened = open_asset(served.string(), swapping_scope);
  ASSERT_TRUE(swapped);
  if (auto* file = std::get_if<OpenedAsset>(&opened)) {
    FAIL() << "served " << file->path << ": " << read_all(file->fd.get());
  }
  EXPECT_EQ(std::get<AssetOpenFailure>(opened).refusal, AssetRefusal::outside_scope);
}

TEST_F(AssetScopeTest, NoScopeRefusesEverything) {
  // The same path passes under the projects scope, so the null scope is the sole ground for
  // refusal here.
  EXPECT_FALSE(checked_asset_path(root_.string() + "/data/Projects/p1/skin.png", nullptr).ok());
}

}  // namespace
