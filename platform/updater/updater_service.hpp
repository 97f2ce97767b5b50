// The pages' "updater" service: check and download_and_install, each run as a task.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/shell/command_call.hpp"
#include "platform/updater/updater.hpp"

namespace vellumark::updater {

// Sends one progress event to the page of the window that started the download. Called from
// a worker thread, in the order of the events.
using ProgressEmitter =
    std::function<void(const std::string& window_label, const std::string& event, const Json& payload)>;

// The event a download's progress is sent under when the call names none in "progressEvent".
inline constexpr std::string_view UPDATE_PROGRESS_EVENT = "updater://download-progress";

// Held by a shared_ptr (make_shared): its tasks keep it alive until they have answered.
class UpdaterService : public std::enable_shared_from_this<UpdaterService> {
 public:
  UpdaterService(UpdaterConfig config, ProgressEmitter emit);

  // "check" answers null or {"version", "currentVersion", "date", "notes"}; "download_and_install"
  // takes an optional "progressEvent" and answers null once the update is installed. Any address
  // or signature in the arguments is ignored: only the release of the last check is installed.
  void call(std::string_view command, shell::CommandCall& call);

 private:
  Result<std::shared_ptr<Updater>> updater();

  const UpdaterConfig config_;
  const ProgressEmitter emit_;
  std::mutex mutex_;
  std::shared_ptr<Updater> updater_;  // made on first use, with its HTTP client; guarded by mutex_
};

// The JSON of a download event: {"event": "Started", "data": {"contentLength": n}}, "Progress"
// with "chunkLength", or "Finished".
Json download_event_json(const DownloadEvent& event);

}  // namespace vellumark::updater
