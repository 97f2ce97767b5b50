// Replacing the application's executable with a verified package, atomically.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/base/result.hpp"

namespace vellumark::updater {

// The executable this process was started from, resolved now. Taken once at start: after an
// install the running image is no longer the file at that path.
Result<std::filesystem::path> resolve_installed_executable();

// Fails when a new file cannot be made beside `executable` (the folder is read-only, or
// belongs to someone else), so that nothing is downloaded for an install that cannot happen.
Status check_install_folder(const std::filesystem::path& executable);

// Puts the first `size` bytes of `package_fd` in place of `executable`: a new file in the same
// folder with the old file's mode, flushed to disk, then renamed over it. On any failure the
// new file is removed and the old executable stays as it was.
Status replace_executable(int package_fd, std::uint64_t size, const std::filesystem::path& executable);

}  // namespace vellumark::updater
