// Writes unpacked entries below one folder and never outside it: each path component is opened
// relative to its parent with O_NOFOLLOW, so no symbolic link (in the archive's names or
// already in the folder) can lead a write elsewhere.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/base/result.hpp"

namespace vellumark {

// Owns one file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  int release() noexcept;

 private:
  int fd_ = -1;
};

class UnpackTarget {
 public:
  explicit UnpackTarget(std::string root);

  // The folder `components` below the root (the root itself for none), created with every
  // missing parent when `create` is true. The descriptor stays valid until the next call.
  // Errors carry the system's description of the failure.
  Result<int> folder(std::span<const std::string> components, bool create);

  // Creates or empties the regular file `leaf` in the folder `folder_fd`. A symbolic link of
  // that name is replaced by the file, never followed.
  Result<UniqueFd> create_file(int folder_fd, const std::string& leaf);

  // The root joined with the components by '/', for messages.
  std::string display_path(std::span<const std::string> components) const;

 private:
  Result<int> root_fd();

  std::string root_;
  UniqueFd root_fd_;
  // The folder the last call opened; archives list the files of one folder together.
  std::vector<std::string> cached_components_;
  UniqueFd cached_fd_;
};

// Writes all of `data`, retrying short writes and interruptions.
Status write_all(int fd, const std::uint8_t* data, std::size_t size);

}  // namespace vellumark
