// The page's package carries a copy of the application's version; it must be the native one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/json.hpp"
#include "platform/base/version.hpp"

namespace {

TEST(Version, WebPackageCarriesTheProjectVersion) {
  const char* source_dir = std::getenv("VELLUMARK_SOURCE_DIR");
  ASSERT_NE(source_dir, nullptr);
  std::ifstream file(std::string(source_dir) + "/web/package.json");
  ASSERT_TRUE(file) << "web/package.json cannot be read";
  std::stringstream text;
  text << file.rdbuf();
  auto package = vellumark::Json::parse(text.str());
  EXPECT_EQ(package.value("version", ""), vellumark::APP_VERSION)
      << "web/package.json's version differs from the project version in CMakeLists.txt";
}

}  // namespace
