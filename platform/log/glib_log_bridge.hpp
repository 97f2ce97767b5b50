// Sends the records of GLib, GTK and WebKit through the process's logging seam.
#pragma once

#include <string_view>

namespace vellumark {

// Replaces GLib's log writer for the rest of the process: each record becomes a log record with
// its domain as the target (error and critical as error, warning as warn, message and info as
// info, debug as debug). GLib allows this once per process; later calls do nothing.
void route_toolkit_log_to_log_sink();

// Called, after it is logged, with a record that ends the process: GLib's error level (WebKit's
// `g_error`, say) or a record made fatal. GLib ends the process once the hook returns; the hook
// may only leave it first (replace the process, say). Set once, before the toolkit starts.
using FatalToolkitRecordHook = void (*)(std::string_view domain, std::string_view message);
void on_fatal_toolkit_record(FatalToolkitRecordHook hook);

}  // namespace vellumark
