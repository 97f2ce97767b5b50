// Owners of the C library's handles: a directory listing and a stdio stream, each closed once.
#pragma once

#include <dirent.h>

#include <cstdio>
#include <memory>

namespace vellumark {

struct DirCloser {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
// An open directory listing (opendir, fdopendir); null when the open failed.
using DirHandle = std::unique_ptr<DIR, DirCloser>;

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
// An open stdio stream. Where the close's outcome matters (a write that must reach the disk),
// close it with close_file rather than letting the holder drop it.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Closes the stream now; false when the close failed (errno tells why).
inline bool close_file(FileHandle& file) noexcept { return file == nullptr || std::fclose(file.release()) == 0; }

}  // namespace vellumark
