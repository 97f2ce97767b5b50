// Temporary folder trees and log capture for the copy tests.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/log/log_sink.hpp"

namespace vellumark::testing_support {

namespace fs = std::filesystem;

// Gives the copy tests a scratch folder, ways to fill and read it, and a record of what was
// logged. A test makes a TempDir, writes a source tree with write_file, runs the copy and compares
// snapshot's map of the target with the expected one. TempDir and LogCapture undo their effect
// when they go out of scope: one deletes its folder, the other puts the previous log sink back. A
// LogCapture must therefore be alive while the code under test runs.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place, so the pattern must end with them and be a
    // writable string.
    std::string pattern = (fs::temp_directory_path() / "vellumark-copy-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // Two copies would both delete the same folder when destroyed.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // The overload with an error code is used so that a failed cleanup does not throw out of the
    // destructor, which would end the process.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  std::string str(const std::string& relative = "") const {
    return relative.empty() ? path_.string() : (path_ / relative).string();
  }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  // The temporary stream is closed at the end of the statement, so the content is in the file
  // before the function returns.
  std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Every entry below `root` by relative path: a folder as "/", a file as its content.
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  // A missing root gives an empty map, because the directory iterator would throw on it.
  if (!fs::exists(root)) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), root).string();
    // Asked before is_directory, which follows links and would report a link to a folder as a
    // folder.
    if (it->is_symlink()) {
      tree[relative] = "->";
      it.disable_recursion_pending();
    } else if (it->is_directory()) {
      tree[relative] = "/";
    } else {
      tree[relative] = read_file(it->path());
    }
  }
  return tree;
}

// Holds its own strings, so a record can be compared after the logging call has returned.
struct CapturedRecord {
  LogLevel level;
  std::string target;
  std::string message;
  friend bool operator==(const CapturedRecord&, const CapturedRecord&) = default;
};

inline void PrintTo(const CapturedRecord& r, std::ostream* out) {
  *out << log_level_name(r.level) << " " << r.target << ": " << r.message;
}

class LogCapture {
 public:
  LogCapture() {
    // The sink captures `this`, so the object must not be copied or moved while it is installed.
    previous_ = set_log_sink([this](const LogRecord& record) {
      records_.push_back(CapturedRecord{record.level, std::string(record.target), std::string(record.message)});
    });
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // Without this the installed sink would go on writing into a destroyed object.
  ~LogCapture() { set_log_sink(std::move(previous_)); }
  const std::vector<CapturedRecord>& records() const { return records_; }

 private:
  LogSink previous_;
  std::vector<CapturedRecord> records_;
};

}  // namespace vellumark::testing_support
