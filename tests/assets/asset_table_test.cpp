// The generated table of the fixture export: exact lookup, round trip, script hashes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/assets/asset_table.hpp"

namespace vellumark::assets {
// Compares a generated asset table with the folder of files it stands for. The tests walk that
// folder, read each file with file_bytes and hold the result against load_asset, list_assets and
// the script hashes. The expected hashes come from python3, run once per script by
// python_sha256_base64, so that program must be on the path. The tests only read, so they can run
// in any order.
const AssetTable& fixture_assets();
}

namespace {

using vellumark::assets::fixture_assets;

// FIXTURE_EXPORT_DIR is a macro that has to be defined when this is compiled; the path is built
// from it on the first call and then kept.
const std::filesystem::path& export_root() {
  static const std::filesystem::path root = FIXTURE_EXPORT_DIR;
  return root;
}

// Opened as binary so that no byte is translated. A file that cannot be opened gives an empty
// vector, which then shows up as a mismatch in the caller.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The hash as an independent implementation computes it.
std::string python_sha256_base64(const std::filesystem::path& file) {
  // The file goes to the script as an argument in quotes, so a path with spaces arrives in one
  // piece.
  std::string command =
      "python3 -c 'import base64,hashlib,sys;"
      "print(base64.b64encode(hashlib.sha256(open(sys.argv[1],\"rb\").read()).digest()).decode())' '" +
      file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  // A SHA-256 hash of 32 bytes is 44 characters in base64, so the line and its newline fit easily.
  std::array<char, 128> line{};
  // When the command prints nothing the result is empty, and the comparison of hashes fails.
  std::string out = fgets(line.data(), line.size(), pipe) ? line.data() : "";
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
    out.pop_back();
  }
  return out;
}

// Works in both directions: each file must be found under its path with equal bytes, and the equal
// count at the end rules out table entries that belong to no file.
TEST(AssetTable, EveryFileOfTheExportRoundTripsUnderItsPath) {
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(export_root())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // Table paths start with a slash and use forward slashes, so the relative path
    // project/art/index.html becomes "/project/art/index.html".
    std::string path = "/" + std::filesystem::relative(entry.path(), export_root()).generic_string();
    auto bytes = vellumark::assets::load_asset(fixture_assets(), path);
    ASSERT_TRUE(bytes.has_value()) << path;
    EXPECT_EQ(*bytes, file_bytes(entry.path())) << path;
  }
  EXPECT_EQ(vellumark::assets::list_assets(fixture_assets()).size(), files);
}

TEST(AssetTable, ListIsSortedByPathAndHoldsCompressedStreams) {
  auto listed = vellumark::assets::list_assets(fixture_assets());
  ASSERT_FALSE(listed.empty());
  for (std::size_t i = 1; i < listed.size(); ++i) {
    // Strictly less, so a path listed twice fails as well.
    EXPECT_LT(listed[i - 1].first, listed[i].first);
  }
  // The listed bytes are the stored brotli streams, not the files.
  for (const auto& [path, bytes] : listed) {
    // Only the page is measured: HTML text shrinks under compression, while a tiny or already
    // compressed file need not.
    if (path == "/index.html") {
      EXPECT_LT(bytes.size(), file_bytes(export_root() / "index.html").size());
    }
  }
}

// The path is matched as it stands: no change of case, no added slash, no percent decoding, no
// query removed and no index page filled in for a folder.
TEST(AssetTable, LookupIsExact) {
  struct Case {
    const char* path;
    bool found;
  };
  const Case cases[] = {
      {"/index.html", true},
      {"/project/art/index.html", true},
      {"/project/Art/index.html", false},
      {"/INDEX.HTML", false},
      {"index.html", false},
      {"/project/art/", false},  // folders are the shell's business, not the table's
      {"/project/art/index.html/", false},
      {"/images/pack icon.png", true},
      {"/images/pack%20icon.png", false},  // decoding is the shell's business too
      {"/index.html?x=1", false},
      {"", false},
      {"/", false},
      {"/no/such/file.js", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vellumark::assets::load_asset(fixture_assets(), c.path).has_value(), c.found) << c.path;
  }
}

TEST(AssetTable, ScriptHashesMatchAnIndependentSha256) {
  std::vector<std::string> expected;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(export_root())) {
    if (entry.is_regular_file() && entry.path().extension() == ".js") {
      expected.push_back("'sha256-" + python_sha256_base64(entry.path()) + "'");
    }
  }
  // Guards the comparison below, since two empty lists would also be equal.
  ASSERT_EQ(expected.size(), 2u);
  std::vector<std::string> actual(fixture_assets().script_hashes.begin(), fixture_assets().script_hashes.end());
  // The folder walk comes in no fixed order, so both lists are sorted before they are compared.
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  EXPECT_EQ(actual, expected);
  for (const std::string& hash : actual) {
    // 53 is the opening quote, the 7 characters of "sha256-", 44 of base64 and the closing quote.
    EXPECT_EQ(hash.size(), 53u);
  }
}

// The list does not depend on the page: even a path that names no page gets all the hashes, in the
// table's order.
TEST(AssetTable, EveryPageGetsExactlyTheGlobalScriptHashes) {
  auto global = std::vector<std::string>(fixture_assets().script_hashes.begin(), fixture_assets().script_hashes.end());
  for (const char* page : {"/index.html", "/project/art/index.html", "/404.html", "/not/a/page.html"}) {
    EXPECT_EQ(vellumark::assets::page_script_hashes(fixture_assets(), page), global) << page;
  }
}

}  // namespace
