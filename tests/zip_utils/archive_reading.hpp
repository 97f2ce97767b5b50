// Test helpers: temporary trees, and archives read back by independent readers (python3
// zipfile, unzip, zipinfo).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vellumark::testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }

 private:
  std::filesystem::path path_;
};

// Writes `content` to `path`, creating the folders above it.
void write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);

struct ArchiveEntry {
  std::string name;
  int method = -1;
  std::uint32_t mode = 0;  // upper half of the external attributes
  int system = -1;         // "made by" host system
  int flags = 0;
  std::array<int, 6> date_time{};
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  std::optional<std::string> data;  // for entries under 64 KiB
};

// Reads every entry's data (so CRCs are checked) with python3 zipfile. Fails the current test
// and answers nothing when python cannot read the archive.
std::optional<std::vector<ArchiveEntry>> read_with_python(const std::filesystem::path& archive);

std::vector<std::string> entry_names(const std::vector<ArchiveEntry>& entries);

// Runs a shell command; its standard output and exit status.
struct CommandOutput {
  std::string out;
  int status = -1;
};
CommandOutput run_command(const std::string& command);

// `unzip -t` and `zipinfo` both accept the archive, and python reads it: the entries.
std::optional<std::vector<ArchiveEntry>> read_checked(const std::filesystem::path& archive);

// The names of a folder in the order the file system lists them.
std::vector<std::string> listed_order(const std::filesystem::path& folder);

std::string quoted(const std::filesystem::path& path);

}  // namespace vellumark::testing_support
