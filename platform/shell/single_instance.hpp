// One running application per data folder. The first start holds a lock on a file in the folder
// for as long as it runs, and listens on a local socket named after the folder; the kernel lets go
// of both when the process ends however it ends, so a killed application never blocks the next
// start. A later start asks the socket first: the running one answers (and comes to the front)
// even when its lock file has been removed or replaced meanwhile. Only when none answers is the
// lock taken; a later start that finds it taken ends as well.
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
  bool first() const { return first_; }

  // For a later start: whether the first one answered the claim's own ask, and so was told to
  // come to the front. False when it holds the lock but could not be reached.
  bool reached_first() const { return reached_first_; }

  // For the first start, on the main loop: `on_later_start` runs there once for every later start.
  // Without a socket (its name taken by someone else) later starts still end; they are not shown.
  void watch_later_starts(std::function<void()> on_later_start);

  // Asks the first one to come to the front once more; false when it could not be reached.
  bool ask_first_to_front() const;

  // Lets go of the folder before the process ends (once the last window has closed).
  void release();

 private:
  friend Result<std::unique_ptr<InstanceClaim>> claim_data_folder(const std::filesystem::path& folder);
  InstanceClaim() = default;

  std::string socket_name_;  // an abstract socket's name: no path, so no length limit of a folder's
  bool first_ = false;
  bool reached_first_ = false;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned watch_source_ = 0;
  std::function<void()> on_later_start_;
};

// Claims FOLDER (made when missing) for this process. A link standing at the lock file's name is
// removed (its target is left alone) and the file made afresh. When the lock file still cannot be
// had (a folder with files in it stands there, the disk refuses it), the socket alone holds the
// folder; an error only when neither can be had, in which case another process may hold the
// folder and the caller must not run on it.
Result<std::unique_ptr<InstanceClaim>> claim_data_folder(const std::filesystem::path& folder);

// The name of FOLDER's socket in the abstract namespace (per user and folder).
std::string instance_socket_name(const std::filesystem::path& folder);

}  // namespace vellumark::shell
