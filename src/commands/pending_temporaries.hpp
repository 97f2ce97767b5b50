// Temporary files a command writes outside the application's data (the packaging run's hidden
// archive beside its output) are recorded under the data folder for as long as they exist, so that
// one a killed run leaves is found and removed at the next start, wherever it was written.
#pragma once

#include <filesystem>
#include <string>

namespace vellumark {

// The folder of the records below the application data folder.
std::filesystem::path pending_temporaries_folder(const std::filesystem::path& app_data);

// The record of one temporary file: made by `record`, removed when this goes (the temporary has
// been put in place or removed by then).
class PendingTemporary {
 public:
  PendingTemporary() = default;
  PendingTemporary(PendingTemporary&& other) noexcept : record_(std::move(other.record_)) { other.record_.clear(); }
  PendingTemporary& operator=(PendingTemporary&&) = delete;
  PendingTemporary(const PendingTemporary&) = delete;
  PendingTemporary& operator=(const PendingTemporary&) = delete;
  ~PendingTemporary();

  // Records the temporary file open as `fd` at `path` in `folder` (made when missing). A record
  // that cannot be written only costs the sweep: the run goes on without it.
  static PendingTemporary record(const std::filesystem::path& folder, const std::string& path, int fd);

  bool recorded() const { return !record_.empty(); }

 private:
  std::string record_;
};

// Removes each recorded temporary file that is still the very file recorded (the same device and
// inode, a regular file of this user with a hidden name), and every record. Run at start, before
// any command can write a temporary, by the one start that holds the data folder.
void sweep_pending_temporaries(const std::filesystem::path& folder);

}  // namespace vellumark
