// Places by their components joined with "/", which no component holds.
#include "src/commands/same_place.hpp"

namespace vellumark {

std::optional<SamePlace> PlaceTracker::add(std::size_t index, std::span<const std::string> components, bool folder) {
  if (components.empty()) return std::nullopt;  // the target itself, always a folder
  std::string path;
  const std::size_t parents = folder ? components.size() : components.size() - 1;
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) path += '/';
    path += components[i];
    if (i >= parents) break;
    // A folder this write needs where an earlier one wrote a file.
    if (auto file = files_.find(path); file != files_.end()) return SamePlace{file->second, path};
    folders_.emplace(path, index);
  }
  if (folder) return std::nullopt;
  if (auto file = files_.find(path); file != files_.end()) return SamePlace{file->second, path};
  if (auto needed = folders_.find(path); needed != folders_.end()) return SamePlace{needed->second, path};
  files_.emplace(std::move(path), index);
  return std::nullopt;
}

}  // namespace vellumark
