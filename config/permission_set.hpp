// The application's one permission set, "main-capability", read from config/permissions.json,
// which the web interface's test fake reads too.
#pragma once

#include "platform/base/result.hpp"
#include "platform/shell/access_policy.hpp"

namespace vellumark {

// The set as built into the executable; an error only when the built-in file is malformed.
Result<shell::AccessPolicy> load_main_capability_policy();

// The same, read once for the process. The built-in file is checked by the tests, so a malformed
// one never ships; should it all the same, the process ends with the reason.
const shell::AccessPolicy& main_capability_policy();

}  // namespace vellumark
