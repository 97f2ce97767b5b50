// RELEASE_NAME.
#include "src/startup/release_name.hpp"

#include "platform/base/version.hpp"

namespace vellumark {
namespace {

constexpr const char* PACKAGE_NAME = "app";

}  // namespace

std::string init_release_name() { return std::string(PACKAGE_NAME) + "@" + std::string(APP_VERSION); }

const std::string& RELEASE_NAME() {
  // A function-local static is initialised once; concurrent first readers wait for it.
  static const std::string* const name = new std::string(init_release_name());
  return *name;
}

}  // namespace vellumark
