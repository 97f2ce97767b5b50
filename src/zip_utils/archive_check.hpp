// Reads a finished archive back and holds it against the tree that was walked into it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/result.hpp"

namespace vellumark {

// One file or folder a walk put into an archive: its entry name (a folder's ends with "/") and,
// for a file, the size it had when it was met.
struct WalkedEntry {
  std::string name;
  std::uint64_t size = 0;
};

// Ok when the archive's central directory names every walked file and folder, each file with
// the size it had in the tree. Otherwise the first entry that is missing or differs, by name.
Status check_archive_holds(const std::string& archive, const std::vector<WalkedEntry>& walked);

}  // namespace vellumark
