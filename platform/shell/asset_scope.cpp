// The asset protocol's path check.
#include "platform/shell/asset_scope.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/shell/path_glob.hpp"

namespace vellumark::shell {

// The returned check owns its copy of the folder name and resolves it on each call, so a link that
// changes later is followed. When the folder cannot be resolved, every path is refused.
AssetScopeCheck projects_only_scope(std::string app_data_dir) {
  return [projects = std::move(app_data_dir) + "/Projects"](std::string_view path) {
    // The folder may itself be reached through a link; compare against where it really is.
    Result<std::string> root = normalize_path(projects);
    if (!root) {
      return false;
    }
    const std::string& base = *root;
    // With the base "/d/Projects" (11 characters), "/d/Projects-old/x" fails because index 11
    // holds "-", and "/d/Projects/" fails because 12 is not above 12. The size test comes first
    // and also keeps the index in range.
    return path.size() > base.size() + 1 && path.substr(0, base.size()) == base && path[base.size()] == '/';
  };
}

Result<std::string> checked_asset_path(std::string_view requested, const AssetScopeCheck& scope) {
  Result<std::string> normal = normalize_path(requested);
  if (!normal) {
    return make_error("asset path refused: " + normal.error().message);
  }
  // An empty scope refuses everything; calling it would throw.
  if (!scope || !scope(*normal)) {
    return make_error("asset path outside the asset scope: " + *normal);
  }
  return normal;
}

}  // namespace vellumark::shell

namespace vellumark::shell {
namespace {

// Asks the kernel, through the descriptor's link in /proc, which path the open file has.
Result<std::string> descriptor_path(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  // readlink cuts a long target without an error, so a completely filled buffer counts as a
  // failure.
  if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
    return make_error("cannot tell where the opened file is");
  }
  target.resize(static_cast<std::size_t>(length));
  return target;
}

}  // namespace

// The path can come to lead elsewhere between the first check and the open, so the scope is asked
// again about the file that was really opened.
std::variant<OpenedAsset, AssetOpenFailure> open_asset(std::string_view requested, const AssetScopeCheck& scope) {
  // A first check on the path keeps requests for files elsewhere from opening them at all.
  Result<std::string> path = checked_asset_path(requested, scope);
  if (!path) {
    return AssetOpenFailure{AssetRefusal::outside_scope, path.error().message};
  }
  // O_NONBLOCK: opening a pipe must not wait for a writer; it is refused below all the same.
  auto file = open_fd(path->c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (!file) {
    struct stat probe {};
    // Only the probe's errno tells a missing file from one that exists but cannot be opened;
    // ENOTDIR means that a parent in the path is not a folder.
    const bool missing = ::stat(path->c_str(), &probe) != 0 && (errno == ENOENT || errno == ENOTDIR);
    const AssetRefusal refusal = missing ? AssetRefusal::missing : AssetRefusal::unreadable;
    return AssetOpenFailure{refusal, "cannot open " + *path + ": " + file.error().message};
  }
  Result<std::string> opened = descriptor_path(file->get());
  if (!opened) {
    return AssetOpenFailure{AssetRefusal::unreadable, opened.error().message};
  }
  if (!scope(*opened)) {
    return AssetOpenFailure{AssetRefusal::outside_scope, "asset path outside the asset scope: " + *opened};
  }
  struct stat info {};
  if (::fstat(file->get(), &info) != 0) {
    return AssetOpenFailure{AssetRefusal::unreadable, "cannot read " + *opened + ": " + system_error_text(errno)};
  }
  // Folders also open read-only without an error, so they are turned away here along with pipes
  // and devices.
  if (!S_ISREG(info.st_mode)) {
    return AssetOpenFailure{AssetRefusal::outside_scope, "not a regular file: " + *opened};
  }
  // O_NONBLOCK was wanted only for the open; it is cleared so that whoever gets the descriptor has
  // ordinary blocking reads.
  const int flags = ::fcntl(file->get(), F_GETFL);
  if (flags >= 0) ::fcntl(file->get(), F_SETFL, flags & ~O_NONBLOCK);
  return OpenedAsset{std::move(*file), std::move(*opened), static_cast<std::uint64_t>(info.st_size)};
}

}  // namespace vellumark::shell
