// Creating folders and files inside a folder without ever following a symbolic link found there:
// each name is opened relative to its parent with O_NOFOLLOW, so nothing already in the target
// (a planted link, a hard link to a file elsewhere, a pipe or a device) can lead a write out of it.
#pragma once

#include <optional>
#include <string>

#include "platform/base/fd.hpp"
#include "platform/base/file_identity.hpp"
#include "platform/base/result.hpp"

namespace vellumark {

// The folder `name` inside the folder `parent_fd`, created when missing. A symbolic link of that
// name is removed and a folder made in its place; what the link pointed at is never touched.
// Errors carry the system's description of the failure.
Result<UniqueFd> open_child_folder(int parent_fd, const std::string& name);

// The regular file `name` inside `parent_fd`, opened for writing and empty, created when missing.
// Anything else holding the name (a symbolic link, a file with other names elsewhere, a pipe, a
// device) is removed and a new file made, so nothing is written through it. A folder of that name
// is an error. When the file there is `keep` itself, it is left alone and the answer is an
// invalid descriptor.
Result<UniqueFd> create_child_file(int parent_fd, const std::string& name, std::optional<FileIdentity> keep);

}  // namespace vellumark
