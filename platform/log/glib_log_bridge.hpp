// Sends the records of GLib, GTK and WebKit through the process's logging seam.
#pragma once

namespace vellumark {

// Replaces GLib's log writer for the rest of the process: each record becomes a log record with
// its domain as the target (error and critical as error, warning as warn, message and info as
// info, debug as debug). GLib allows this once per process; later calls do nothing.
void route_toolkit_log_to_log_sink();

}  // namespace vellumark
