// The services the pages may call, registered with the shell and guarded by the permission set.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"
#include "platform/shell/access_policy.hpp"
#include "platform/shell/app.hpp"
#include "platform/shell/service.hpp"
#include "platform/shell/services/app_service.hpp"
#include "platform/updater/updater.hpp"

namespace vellumark {

// The page bridge of the error-report client: its page script and its two commands.
struct ErrorReportBridge {
  std::string page_script;
  std::function<Result<Json>(const Json& args, std::span<const std::uint8_t> body)> envelope;
  std::function<Result<Json>(const Json& args)> breadcrumb;
};

struct ServicesSettings {
  shell::AppInfo app;                          // from the built-in configuration
  const shell::AccessPolicy* policy = nullptr;  // the resolved permission set
  shell::ScopeFolders folders;                 // "$APPDATA", "$APPLOCALDATA", "$DOWNLOAD"
  std::vector<std::string> arguments;          // the process's command line, for a restart
  // Registered as "sentry" when given; none until the error-report client is started.
  std::optional<ErrorReportBridge> error_reports;
  // Published to every page by the "app" service as `__SHELL_CONFIG__` when it is an object.
  Json page_config;
  // The update host, key and installed executable; the restart runs that executable too.
  updater::UpdaterConfig updater;
};

struct ServicesState;

// The services in registration order, the guard in front of them and the asset protocol's
// scope, all sharing one file-system scope (which dialog picks widen).
struct ServiceSet {
  std::vector<shell::Service> services;
  shell::ServiceGuard guard;
  shell::AssetScopeCheck asset_scope;
  // The same file-system scope for the paths a page hands to the application's own commands.
  std::function<Status(std::string_view command, std::string_view path, shell::FsAccess access)> command_paths;
  std::shared_ptr<ServicesState> state;
};

Result<ServiceSet> make_services(ServicesSettings settings);

// Registers the set on the builder; once the application is built the window and event
// services reach its windows, and each window's page hears "window-resized" on a size change.
// Answers the set's check of command paths.
Result<decltype(ServiceSet::command_paths)> build_services(shell::Builder& builder, ServicesSettings settings);

// The folders behind the scope variables for `identifier` on this desktop: the same data
// folders the shell uses, and the XDG download folder (else ~/Downloads).
shell::ScopeFolders application_scope_folders(const std::string& identifier);

inline constexpr const char* WINDOW_RESIZED_EVENT = "window-resized";

}  // namespace vellumark
