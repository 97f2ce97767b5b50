// Which file a path or descriptor leads to: device and inode, the same for every name of the file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace vellumark {

struct FileIdentity {
  dev_t device;
  ino_t inode;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

inline FileIdentity identity_of(const struct stat& info) { return FileIdentity{info.st_dev, info.st_ino}; }

}  // namespace vellumark
