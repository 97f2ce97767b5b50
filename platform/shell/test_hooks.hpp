// Hooks for the end-to-end tests and the start-up benchmark. Compiled in only into a test
// build (VELLUMARK_TEST_HOOKS, on with VELLUMARK_TESTS), and even then active only when their
// environment variable is set; the build scripts/run starts has none of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"
#include "platform/shell/app.hpp"

namespace vellumark::shell {

// VELLUMARK_E2E_ECHO=1: registers the service "e2e": "echo" answers the call's bytes; "emit"
// sends the event `event` with `payload` to every window, from another thread; "window" answers
// the calling window's label, decorations, visibility and inner size; "answer_dialog" {answer,
// dialog?} queues what the next native dialog answers instead of being shown (see below).
// VELLUMARK_EXIT_AFTER_FIRST_PAGE=1: ends the process as soon as the first page has loaded.
void add_test_hooks(Builder& builder);

// Whether `name` is a call of a test hook's service, which the permission set does not know.
bool is_test_service_call(std::string_view name);

// What a queued answer stands in for: the user's choice in the next dialog, and the kind of
// dialog ("open", "save", "message", "confirm", "ask") it is meant for; empty: whichever comes.
struct QueuedDialogAnswer {
  std::string dialog;
  Json choice;
};

// Queues an answer; refused for an unknown dialog kind, and always in a build without the
// hooks or without VELLUMARK_E2E_ECHO=1.
Status queue_dialog_answer(QueuedDialogAnswer answer);

// The oldest queued answer, taken off the queue; none when nothing is queued, and always none
// in a build without the hooks.
std::optional<QueuedDialogAnswer> take_queued_dialog_answer();

}  // namespace vellumark::shell
