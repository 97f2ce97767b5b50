// Two writes of one unpack that would land on one place, one over the other: the same file
// twice, or a file where another write needs a folder. Written one after the other, the last one
// would win and the run would still say it wrote everything.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

namespace vellumark {

struct SamePlace {
  std::size_t earlier = 0;  // the index given to the write added first
  std::string place;        // the components where they meet, joined by "/"
};

class PlaceTracker {
 public:
  // Adds the write numbered `index` at `components` (a folder's, or a file's); answers the earlier
  // write it would meet, if any. Folders meet nothing but files: two entries of one folder are one.
  std::optional<SamePlace> add(std::size_t index, std::span<const std::string> components, bool folder);

 private:
  std::unordered_map<std::string, std::size_t> files_;
  std::unordered_map<std::string, std::size_t> folders_;
};

}  // namespace vellumark
