// A launch that the toolkit ends is started once more. WebKit ends the whole process (`g_error`,
// a trap) when a web process it starts dies before it has told its process id ("readPIDFromPeer:
// Unexpected short read from PID socket"): no embedder can catch that, so the application is
// replaced by a new start of itself, once.
#pragma once

namespace vellumark {

// Keeps the command line for the restart and sets the toolkit's fatal-record hook. A process
// started by such a restart is not restarted again until its first page has loaded. Call once,
// early on the main thread, before the toolkit starts.
void restart_once_when_the_toolkit_ends_the_launch(int argc, char** argv);

// A page has loaded: a later end by the toolkit is a new launch's, which may be restarted once.
void launch_went_through();

}  // namespace vellumark
