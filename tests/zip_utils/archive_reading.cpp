// Test helpers around the independent zip readers.
#include "tests/zip_utils/archive_reading.hpp"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "platform/base/json.hpp"

namespace vellumark::testing_support {
namespace {

// Reading an entry's data makes zipfile check its CRC, and an exception ends the script with a
// non-zero status. Data of 65536 bytes or more goes out as null, so for large entries the size and
// CRC have to stand in for it.
constexpr const char* READER_SCRIPT = R"PY(
import base64, json, sys, zipfile
out = []
with zipfile.ZipFile(sys.argv[1]) as archive:
    for info in archive.infolist():
        data = archive.read(info)
        out.append({
            "name": info.filename, "method": info.compress_type, "mode": info.external_attr >> 16,
            "system": info.create_system, "flags": info.flag_bits, "date_time": list(info.date_time),
            "crc": info.CRC, "size": info.file_size,
            "data": base64.b64encode(data).decode() if len(data) < 65536 else None,
        })
print(json.dumps(out))
)PY";

// Gathers six bits per character and emits a byte once eight are there. For "TWFu", T is 19 and W
// is 22: the buffer becomes 19 * 64 + 22 = 1238 with 12 bits, and 1238 >> 4 = 77 gives "M", with 4
// bits left over. Padding and line breaks are not in the alphabet and are skipped.
std::string base64_decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    const auto index = alphabet.find(c);
    if (index == std::string::npos) continue;
    // Old bits are never cleared: they shift out of the unsigned buffer, and the 0xFF mask below
    // hides those that remain.
    buffer = (buffer << 6) | static_cast<unsigned>(index);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vm-zip-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer, and
  // `pattern` then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// A file that cannot be opened reads as an empty string, with no error.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Single quotes keep spaces and "$" literal for the shell; the path itself must not contain a
// single quote.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Captures standard output only, so callers that want error text add 2>&1. The status stays -1
// when the shell cannot be started and is also -1 when the command did not exit normally, for
// example when a signal killed it.
CommandOutput run_command(const std::string& command) {
  CommandOutput result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.out.append(buffer, n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::optional<std::vector<ArchiveEntry>> read_with_python(const std::filesystem::path& archive) {
  // The script goes into a file beside the archive, out.zip.reader.py for out.zip, because its
  // double quotes would clash with those of a python3 -c "..." call.
  const std::filesystem::path script = archive.string() + ".reader.py";
  write_file(script, READER_SCRIPT);
  const CommandOutput output = run_command("python3 " + quoted(script) + " " + quoted(archive) + " 2>&1");
  std::filesystem::remove(script);
  if (output.status != 0) {
    ADD_FAILURE() << "python3 zipfile cannot read " << archive << ":\n" << output.out;
    return std::nullopt;
  }
  std::vector<ArchiveEntry> entries;
  for (const Json& item : Json::parse(output.out)) {
    ArchiveEntry entry;
    entry.name = item["name"].get<std::string>();
    entry.method = item["method"].get<int>();
    entry.mode = item["mode"].get<std::uint32_t>();
    entry.system = item["system"].get<int>();
    entry.flags = item["flags"].get<int>();
    for (std::size_t i = 0; i < 6; ++i) entry.date_time[i] = item["date_time"][i].get<int>();
    entry.crc = item["crc"].get<std::uint32_t>();
    entry.size = item["size"].get<std::uint64_t>();
    // Null means the script left large data out; `data` then stays empty, which differs from an
    // entry whose data is an empty string.
    if (item["data"].is_string()) entry.data = base64_decode(item["data"].get<std::string>());
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<std::vector<ArchiveEntry>> read_checked(const std::filesystem::path& archive) {
  const CommandOutput tested = run_command("unzip -tq " + quoted(archive) + " 2>&1");
  // unzip answers 1 (a warning) for an archive without entries, which is what such an archive is.
  if (tested.status != 0 && tested.out.find("empty") == std::string::npos) {
    ADD_FAILURE() << "unzip -t rejects " << archive << ":\n" << tested.out;
    return std::nullopt;
  }
  // zipinfo gets the same allowance for an archive without entries, with either spelling of the
  // word. Python then does the actual reading.
  const CommandOutput listed = run_command("zipinfo " + quoted(archive) + " 2>&1");
  if (listed.status != 0 && listed.out.find("Empty") == std::string::npos &&
      listed.out.find("empty") == std::string::npos) {
    ADD_FAILURE() << "zipinfo rejects " << archive << ":\n" << listed.out;
    return std::nullopt;
  }
  return read_with_python(archive);
}

std::vector<std::string> entry_names(const std::vector<ArchiveEntry>& entries) {
  std::vector<std::string> names;
  for (const ArchiveEntry& entry : entries) names.push_back(entry.name);
  return names;
}

// Deliberately unsorted: the walk tests compare archives against this raw readdir order. A folder
// that cannot be opened gives an empty list.
std::vector<std::string> listed_order(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

}  // namespace vellumark::testing_support
