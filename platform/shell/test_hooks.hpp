// Hooks for the end-to-end tests and the start-up benchmark. Compiled in only into a test
// build (VELLUMARK_TEST_HOOKS, on with VELLUMARK_TESTS), and even then active only when their
// environment variable is set; the build scripts/run starts has none of them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"
#include "platform/shell/app.hpp"
#include "platform/shell/command_call.hpp"

namespace vellumark::shell {

// VELLUMARK_E2E_ECHO=1: registers the service "e2e": "echo" answers the call's bytes; "emit"
// sends the event `event` with `payload` to every window, from another thread; "window" answers
// the calling window's label, decorations, visibility and inner size; "answer_dialog" {answer,
// dialog?} queues what the next native dialog answers instead of being shown (see below);
// "hold_answer" {command} holds back the answer of the next call of that application command,
// "held_answer" {command} says whether that call has arrived and been answered, and
// "release_answer" {command} lets its answer through to the page.
// "last_dialog" answers what the last dialog so answered would have shown.
// "pause_moves" {after, at_most_ms?} makes the next tree move of the file-system service stop
// after that many changes on disk and wait there, for at most that long when given;
// "move_paused" answers {paused, changes}, the changes of the last move so far; "resume_moves"
// lets it go on (a check that kills the application there never does).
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

// The responder a call of an application command answers through: the call's own, or one that
// keeps the answer back while a hold for that command is set (only in a build with the hooks).
std::shared_ptr<Responder> hold_answer_if_asked(std::string_view command, std::shared_ptr<Responder> responder);

// The oldest queued answer, taken off the queue; none when nothing is queued, and always none
// in a build without the hooks.
std::optional<QueuedDialogAnswer> take_queued_dialog_answer();

// Called by the file-system service's tree move after each change it makes on disk: blocks while
// a pause asked for by "pause_moves" is reached. Does nothing in a build without the hooks.
void tree_move_changed(std::uint64_t changes);

// Notes a dialog answered from the queue as the user would have seen it ({dialog, title,
// message, ok, cancel}); the service's "last_dialog" answers the latest, null before any. Does
// nothing in a build without the hooks.
void remember_answered_dialog(Json shown);

}  // namespace vellumark::shell
