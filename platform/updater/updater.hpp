// The update service's work: check the update host, then download, verify and install the
// release that check found.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/http/http_client.hpp"
#include "platform/updater/release.hpp"

namespace vellumark::updater {

struct UpdaterConfig {
  // Endpoint templates with {{target}}, {{current_version}} and {{arch}}; none: not configured.
  std::vector<std::string> endpoints;
  std::string public_key;  // the signature key's setting; empty: nothing can be installed
  std::string current_version;
  std::filesystem::path installed_executable;  // resolved at start, see resolve_installed_executable
  std::filesystem::path download_folder;       // empty: the system's temporary folder
  std::uint64_t max_package_bytes = 512ull << 20;
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds check_timeout{30'000};
  std::chrono::milliseconds download_timeout{std::chrono::minutes(30)};
  // A download slower than this for that long is given up.
  long low_speed_bytes = 1024;
  std::chrono::seconds low_speed_time{30};
};

struct DownloadEvent {
  enum class Kind { started, progress, finished };
  Kind kind = Kind::started;
  std::optional<std::uint64_t> content_length;  // started: the announced length, when there is one
  std::uint64_t chunk_length = 0;               // progress: bytes received since the last event
};
using DownloadEvents = std::function<void(const DownloadEvent&)>;

// Redirects the update endpoint and the package address may answer before the real answer,
// as many as the version list follows.
inline constexpr int UPDATE_MAX_REDIRECTS = 5;

inline constexpr std::string_view NOT_CONFIGURED_TEXT = "updates are not configured";
inline constexpr std::string_view NO_KEY_TEXT = "no update key configured";
inline constexpr std::string_view NOTHING_CHECKED_TEXT = "no update has been found to install";
inline constexpr std::string_view INSTALL_RUNNING_TEXT = "an update is already being installed";

// Safe from any thread; both operations block on the network, so they run off the main thread.
class Updater {
 public:
  Updater(UpdaterConfig config, std::shared_ptr<http::HttpClient> client);

  // Asks the endpoints in order; the first answer counts. A release found is kept for
  // download_and_install; no update (or a failed check) forgets any release kept before.
  Result<std::optional<UpdateRelease>> check();

  // Downloads the kept release (its own address and signature, nothing else), checks the
  // signature, and replaces the installed executable. Progress goes to `events`, on the
  // HTTP client's thread.
  Status download_and_install(const DownloadEvents& events);

  const UpdaterConfig& config() const { return config_; }

 private:
  Status install(const UpdateRelease& release, const DownloadEvents& events);

  const UpdaterConfig config_;
  const std::shared_ptr<http::HttpClient> client_;
  std::mutex mutex_;
  std::optional<UpdateRelease> checked_;  // guarded by mutex_
  bool installing_ = false;               // guarded by mutex_
};

}  // namespace vellumark::updater
