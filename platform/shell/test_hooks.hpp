// Hooks for the end-to-end tests and the start-up benchmark. Compiled in only when the build
// has its tests on (VELLUMARK_TEST_HOOKS), and even then active only when their environment
// variable is set; a release build has none of them.
#pragma once

#include <string_view>

#include "platform/shell/app.hpp"

namespace vellumark::shell {

// VELLUMARK_E2E_ECHO=1: registers the service "e2e": "echo" answers the call's bytes; "emit"
// sends the event `event` with `payload` to every window, from another thread; "window" answers
// the calling window's label, decorations, visibility and inner size.
// VELLUMARK_EXIT_AFTER_FIRST_PAGE=1: ends the process as soon as the first page has loaded.
void add_test_hooks(Builder& builder);

// Whether `name` is a call of a test hook's service, which the permission set does not know.
bool is_test_service_call(std::string_view name);

}  // namespace vellumark::shell
