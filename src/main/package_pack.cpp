// The package_pack command.
#include "src/main/package_pack.hpp"

namespace vellumark {

bool package_pack(const PackagePackArgs&) { return false; }

}  // namespace vellumark
