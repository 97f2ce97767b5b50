// The page's import analysis leaves out the same macOS metadata as the native unpack and copy:
// its copy of the markers must be the native table, in the same order.
#include "src/zip_utils/macos_metadata.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vellumark {
namespace {

std::string read_text(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(MacosMetadata, TheImportAnalysisUsesTheNativeMarkers) {
  const char* source_dir = std::getenv("VELLUMARK_SOURCE_DIR");
  ASSERT_NE(source_dir, nullptr);
  const std::string source = read_text(std::string(source_dir) + "/web/lib/import/entryList.ts");
  std::smatch array;
  ASSERT_TRUE(std::regex_search(source, array, std::regex(R"(SKIP_MARKERS\s*=\s*\[([^\]]*)\])")))
      << "web/lib/import/entryList.ts no longer defines SKIP_MARKERS as an array";
  std::vector<std::string> web_markers;
  const std::string items = array[1].str();
  const std::regex quoted(R"re("([^"\\]*)")re");
  for (auto it = std::sregex_iterator(items.begin(), items.end(), quoted); it != std::sregex_iterator(); ++it) {
    web_markers.push_back((*it)[1].str());
  }
  const std::vector<std::string> native(SKIP_MARKERS.begin(), SKIP_MARKERS.end());
  EXPECT_EQ(web_markers, native);
}

}  // namespace
}  // namespace vellumark
