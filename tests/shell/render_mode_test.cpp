// Accelerated compositing only where a GPU render node can be opened.
#include "platform/shell/render_mode.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace vellumark::shell {
namespace {

namespace fs = std::filesystem;

// Fills a temporary folder with device names and asks has_gpu_render_node whether it holds a
// render node. Folder and names are supplied by the test, so the result does not depend on the
// machine's own hardware.
TEST(RenderMode, OnlyARenderNodeCountsAsAGpu) {
  struct Case {
    const char* name;
    std::vector<const char*> nodes;
    bool gpu;
  };
  // The name has to begin as a render node's does; xrenderD128 only contains it.
  const Case cases[] = {
      {"a render node", {"card0", "renderD128"}, true},
      {"a display card alone", {"card0"}, false},
      {"no nodes at all", {}, false},
      {"a name that only contains the word", {"by-path", "xrenderD128"}, false},
  };
  for (const Case& c : cases) {
    std::string pattern = (fs::temp_directory_path() / "vellumark-dri-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Empty ordinary files are enough, since the check does not insist on a real device.
    for (const char* node : c.nodes) std::ofstream(fs::path(pattern) / node) << "";
    EXPECT_EQ(has_gpu_render_node(pattern), c.gpu) << c.name;
    fs::remove_all(pattern);
  }
}

TEST(RenderMode, AMissingFolderMeansNoGpu) { EXPECT_FALSE(has_gpu_render_node("/nonexistent/dri")); }

}  // namespace
}  // namespace vellumark::shell
