// RELEASE_NAME.
#include "src/main/release_name.hpp"

namespace vellumark {
namespace {

constexpr const char* PACKAGE_NAME = "app";
constexpr const char* PACKAGE_VERSION = "1.0.8";

}  // namespace

std::string init_release_name() { return std::string(PACKAGE_NAME) + "@" + PACKAGE_VERSION; }

const std::string& RELEASE_NAME() {
  // A function-local static is initialised once; concurrent first readers wait for it.
  static const std::string* const name = new std::string(init_release_name());
  return *name;
}

}  // namespace vellumark
