// One running application per data folder. The first start holds a lock on a file in the folder
// for as long as it runs; the kernel lets go of it when the process ends however it ends, so a
// killed application never blocks the next start. A later start finds the lock taken, asks the
// running one to come to the front over a local socket, and ends.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/result.hpp"

namespace vellumark::shell {

class InstanceClaim {
 public:
  ~InstanceClaim();
  InstanceClaim(const InstanceClaim&) = delete;
  InstanceClaim& operator=(const InstanceClaim&) = delete;

  // False when another process holds the folder.
  bool first() const { return lock_fd_ >= 0; }

  // For the first start, on the main loop: `on_later_start` runs there once for every later start.
  // Without a socket (its name taken by someone else) later starts still end; they are not shown.
  void watch_later_starts(std::function<void()> on_later_start);

  // For a later start: asks the first one to come to the front; false when it could not be reached.
  bool ask_first_to_front() const;

  // Lets go of the folder before the process ends (once the last window has closed).
  void release();

 private:
  friend Result<std::unique_ptr<InstanceClaim>> claim_data_folder(const std::filesystem::path& folder);
  InstanceClaim() = default;

  std::string socket_name_;  // an abstract socket's name: no path, so no length limit of a folder's
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned watch_source_ = 0;
  std::function<void()> on_later_start_;
};

// Claims FOLDER (made when missing) for this process. An error only when the lock file cannot be
// opened at all; the caller then runs without the guarantee.
Result<std::unique_ptr<InstanceClaim>> claim_data_folder(const std::filesystem::path& folder);

}  // namespace vellumark::shell
