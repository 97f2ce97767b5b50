// The updater service's commands, answered from the shell's worker pool.
#include "platform/updater/updater_service.hpp"

#include <fmt/format.h>

#include "platform/runtime/runtime.hpp"

namespace vellumark::updater {

using shell::CommandAnswer;

// Turns the page's commands into tasks on the shell runtime and answers them through the call's
// responder. call() checks the arguments before it spawns, then the task fetches the one shared
// Updater, blocks on it and resolves or rejects. Sharing matters because the release that "check"
// finds is kept inside the Updater for a later "download_and_install". Progress travels from the
// Updater through the JSON conversion here to the emitter.
Json download_event_json(const DownloadEvent& event) {
  switch (event.kind) {
    case DownloadEvent::Kind::started:
      return Json{{"event", "Started"},
                  {"data", {{"contentLength", event.content_length ? Json(*event.content_length) : Json(nullptr)}}}};
    case DownloadEvent::Kind::progress:
      return Json{{"event", "Progress"}, {"data", {{"chunkLength", event.chunk_length}}}};
    case DownloadEvent::Kind::finished:
      break;
  }
  return Json{{"event", "Finished"}};
}

UpdaterService::UpdaterService(UpdaterConfig config, ProgressEmitter emit)
    : config_(std::move(config)), emit_(std::move(emit)) {}

Result<std::shared_ptr<Updater>> UpdaterService::updater() {
  // The lock keeps two first calls from making two Updaters. When the HTTP client cannot be made,
  // updater_ stays empty, so the next command tries again.
  std::lock_guard lock(mutex_);
  if (!updater_) {
    auto client = http::create_http_client();
    if (!client) return client.error();
    updater_ = std::make_shared<Updater>(config_, std::move(*client));
  }
  return updater_;
}

void UpdaterService::call(std::string_view command, shell::CommandCall& call) {
  // The task may run after this function has returned, so it holds its own references and never
  // touches `call`.
  std::shared_ptr<shell::Responder> responder = call.responder;
  std::shared_ptr<UpdaterService> self = shared_from_this();
  if (command == "check") {
    runtime::shell_runtime().spawn([self, responder] {
      auto updater = self->updater();
      if (!updater) return responder->reject(updater.error().message);
      auto found = (*updater)->check();
      if (!found) return responder->reject(found.error().message);
      if (!*found) return responder->resolve(nullptr);
      const UpdateRelease& release = **found;
      responder->resolve(Json{{"version", release.version},
                              {"currentVersion", self->config_.current_version},
                              {"date", release.date},
                              {"notes", release.notes}});
    });
    return;
  }
  if (command == "download_and_install") {
    std::string event(UPDATE_PROGRESS_EVENT);
    auto named = call.args.find("progressEvent");
    // A missing or null name keeps the default event; a number or "" is rejected here, before any
    // download starts.
    if (named != call.args.end() && !named->is_null()) {
      if (!named->is_string() || named->get_ref<const std::string&>().empty()) {
        return responder->reject(
            "invalid args `progressEvent` for command `download_and_install`: expected a non-empty string");
      }
      event = named->get<std::string>();
    }
    runtime::shell_runtime().spawn([self, responder, event, label = call.window_label] {
      auto updater = self->updater();
      if (!updater) return responder->reject(updater.error().message);
      // Capturing by reference works because download_and_install blocks, so the task's label and
      // event outlive the progress calls.
      Status installed = (*updater)->download_and_install([&](const DownloadEvent& progress) {
        if (self->emit_) self->emit_(label, event, download_event_json(progress));
      });
      if (!installed) return responder->reject(installed.error().message);
      responder->resolve(nullptr);
    });
    return;
  }
  responder->reject(fmt::format("plugin:updater|{} is not supported: use check and download_and_install", command));
}

}  // namespace vellumark::updater
