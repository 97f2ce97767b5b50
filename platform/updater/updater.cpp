// Checking for, downloading and installing an update.
#include "platform/updater/updater.hpp"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

#include <fmt/format.h>

#include "platform/base/fd.hpp"
#include "platform/updater/install.hpp"
#include "platform/updater/minisign.hpp"

namespace vellumark::updater {
namespace {

namespace fs = std::filesystem;

// Events of "progress" are gathered up to this many bytes, so a large download does not
// flood the page with one event per network read.
constexpr std::uint64_t PROGRESS_STEP_BYTES = 256 * 1024;

// The length serves only the started event. A missing header, or one that is not entirely a
// number, gives nullopt for an unknown total and does not fail the download.
std::optional<std::uint64_t> content_length_of(const http::HttpResponse& head) {
  auto header = http::find_header(head.headers, "Content-Length");
  if (!header) return std::nullopt;
  std::uint64_t length = 0;
  auto [end, code] = std::from_chars(header->data(), header->data() + header->size(), length);
  if (code != std::errc() || end != header->data() + header->size()) return std::nullopt;
  return length;
}

// A file with no name in the download folder: it goes away with its descriptor, whatever
// happens to the install.
Result<UniqueFd> open_download_file(const fs::path& configured) {
  std::error_code error;
  const fs::path folder = configured.empty() ? fs::temp_directory_path(error) : configured;
  // The error can only be set by temp_directory_path, so a configured folder passes straight
  // through here.
  if (error) return make_error(fmt::format("cannot find the temporary folder: {}", error.message()));
  auto opened = open_fd(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (opened) return opened;
  // Some file systems make no unnamed files: a named one, unlinked at once, does the same.
  std::uint8_t random[8];
  // This needs an initialised libsodium; install has parsed the public key by now, and
  // decode_base64 initialises it on the way.
  randombytes_buf(random, sizeof random);
  char hex[sizeof random * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  const fs::path named = folder / fmt::format(".vellumark-update-{}", hex);
  auto made = open_fd(named.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (!made) {
    return make_error(fmt::format("cannot make the download file in {}: {}", folder.string(), made.error().message));
  }
  ::unlink(named.c_str());
  return made;
}

}  // namespace

Updater::Updater(UpdaterConfig config, std::shared_ptr<http::HttpClient> client)
    : config_(std::move(config)), client_(std::move(client)) {}

Result<std::optional<UpdateRelease>> Updater::check() {
  if (config_.endpoints.empty()) return make_error(std::string(NOT_CONFIGURED_TEXT));
  // Endpoints are tried in order until one gives a valid answer, and "no update" is valid as well.
  // If none does, the caller gets the error of the last one tried.
  Result<std::optional<UpdateRelease>> outcome = make_error(std::string(NOT_CONFIGURED_TEXT));
  for (const std::string& endpoint : config_.endpoints) {
    http::HttpRequest request;
    request.url = expand_endpoint(endpoint, config_.current_version);
    request.connect_timeout = config_.connect_timeout;
    request.total_timeout = config_.check_timeout;
    // A release description is small text, so the body is capped at 1 MiB.
    request.max_body_bytes = 1 << 20;
    request.max_redirects = UPDATE_MAX_REDIRECTS;
    auto response = client_->fetch(std::move(request));
    if (!response) {
      outcome = make_error(fmt::format("the update check failed: {}", response.error().message));
      continue;
    }
    outcome = read_release_answer(response->status, response->body, config_.current_version);
    if (outcome) break;
  }
  // The lock is taken only after the network work, so a slow host does not block other threads
  // that need the mutex.
  std::lock_guard lock(mutex_);
  // The stored release is replaced even by "no update" or a failure, so download_and_install
  // cannot pick up the result of an earlier check.
  checked_ = outcome ? *outcome : std::nullopt;
  return outcome;
}

Status Updater::download_and_install(const DownloadEvents& events) {
  if (config_.endpoints.empty()) return make_error(std::string(NOT_CONFIGURED_TEXT));
  if (config_.public_key.empty()) return make_error(std::string(NO_KEY_TEXT));
  UpdateRelease release;
  {
    std::lock_guard lock(mutex_);
    // An install needs a preceding check() that found a release. These tests, the flag and the
    // copy share one lock, so two callers cannot both start, and a check() running during the
    // download cannot change the release being installed.
    if (!checked_) return make_error(std::string(NOTHING_CHECKED_TEXT));
    if (installing_) return make_error(std::string(INSTALL_RUNNING_TEXT));
    installing_ = true;
    release = *checked_;
  }
  // The mutex is free during the long download; installing_ alone keeps a second install out. The
  // stored release is not cleared afterwards, so a failed install can be tried again without a new
  // check.
  Status installed = install(release, events);
  std::lock_guard lock(mutex_);
  installing_ = false;
  return installed;
}

Status Updater::install(const UpdateRelease& release, const DownloadEvents& events) {
  // Everything that can be known before the download is checked first.
  auto key = parse_minisign_public_key(config_.public_key);
  if (!key) return key.error();
  auto signature = parse_minisign_signature(release.signature);
  if (!signature) return signature.error();
  // verify_minisign_file compares the ids again, but doing it here spares a download that could
  // not pass.
  if (signature->key_id != key->key_id) return make_error(std::string(OTHER_KEY_TEXT));
  if (Status writable = check_install_folder(config_.installed_executable); !writable) return writable;

  auto download = open_download_file(config_.download_folder);
  if (!download) return download.error();
  // A borrowed descriptor: download owns the file and must live until replace_executable has
  // copied from it.
  const int fd = download->get();

  bool started = false;
  std::uint64_t received = 0;
  std::uint64_t unreported = 0;
  // Sends the started event at most once, so the sink may call it for each chunk.
  auto start = [&](std::optional<std::uint64_t> length) {
    if (started) return;
    started = true;
    if (events) events(DownloadEvent{DownloadEvent::Kind::started, length, 0});
  };
  // Sends the bytes gathered since the last event, not a running total, and resets the counter.
  auto report = [&] {
    if (unreported == 0) return;
    if (events) events(DownloadEvent{DownloadEvent::Kind::progress, std::nullopt, unreported});
    unreported = 0;
  };

  http::HttpRequest request;
  request.url = release.url;
  request.connect_timeout = config_.connect_timeout;
  request.total_timeout = config_.download_timeout;
  request.max_body_bytes = config_.max_package_bytes;
  request.max_redirects = UPDATE_MAX_REDIRECTS;
  request.low_speed_bytes = config_.low_speed_bytes;
  request.low_speed_time = config_.low_speed_time;
  // Runs during fetch for the pieces of the body and captures this function's locals by reference,
  // so it must not be used after they are gone. The status is tested before writing, so the body
  // of an error page never gets into the download file.
  request.body_sink = [&](const http::HttpResponse& head, std::string_view chunk) -> Status {
    if (head.status != 200) return make_error(fmt::format("the update host answered HTTP {}", head.status));
    start(content_length_of(head));
    if (Status wrote = write_all(fd, chunk); !wrote) {
      return make_error(fmt::format("cannot write the download: {}", wrote.error().message));
    }
    received += chunk.size();
    unreported += chunk.size();
    // With chunks of 100 KiB the count reaches 300 KiB at the third chunk, passes the 256 KiB step
    // and is reported as 300 KiB.
    if (unreported >= PROGRESS_STEP_BYTES) report();
    return ok_status();
  };
  auto response = client_->fetch(std::move(request));
  if (!response) return make_error(fmt::format("the update download failed: {}", response.error().message));
  // An answer without a body may never reach the sink, so the status is tested here too.
  if (response->status != 200) {
    return make_error(fmt::format("the update download failed: the update host answered HTTP {}", response->status));
  }
  // Covers an empty body, for which the sink has not sent the started event; otherwise it does
  // nothing.
  start(content_length_of(*response));
  // Reports the remainder below the step: 700 KiB in chunks of 100 KiB gives 300, 300 and now 100,
  // so the events add up to the bytes received.
  report();
  // This marks the end of the download only; verification and replacement follow and can still
  // fail, which the returned Status tells.
  if (events) events(DownloadEvent{DownloadEvent::Kind::finished, std::nullopt, 0});

  // Verification must come before replacement. Both get the same descriptor and the same count of
  // received bytes, so the range that was checked is the range that is installed.
  if (Status verified = verify_minisign_file(*key, *signature, fd, received); !verified) return verified;
  return replace_executable(fd, received, config_.installed_executable);
}

}  // namespace vellumark::updater
