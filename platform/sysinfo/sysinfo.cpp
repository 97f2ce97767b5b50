// Processor brand, OS version and DMI values from the files the kernel and the OS publish.
#include <sys/utsname.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "platform/sysinfo/sysinfo.hpp"

#include "platform/base/utf8.hpp"

namespace vellumark::sysinfo {
namespace {

std::optional<std::string> read_whole_file(const std::filesystem::path& path, std::string* failure = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // errno is read at once, before another library call can change it.
    if (failure) *failure = std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream content;
  // An empty file inserts nothing and sets failbit on content alone, which is not checked, so the
  // result is an empty string rather than nullopt.
  content << in.rdbuf();
  if (in.bad()) {
    if (failure) *failure = "read error";
    return std::nullopt;
  }
  return content.str();
}

// Returns a view into the caller's buffer, so the text behind it must outlive the result; input of
// blanks alone gives an empty view.
std::string_view trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The value of KEY=VALUE in os-release, with shell quoting removed.
std::optional<std::string> os_release_value(const std::string& content, std::string_view key) {
  std::istringstream lines(content);
  std::string line;
  while (std::getline(lines, line)) {
    std::string_view view = trim(line);
    // The length test comes first so that view[key.size()] stays in range, and the '=' test keeps
    // the key VERSION from matching a VERSION_ID line.
    if (view.size() <= key.size() || view.substr(0, key.size()) != key || view[key.size()] != '=') continue;
    std::string_view value = view.substr(key.size() + 1);
    // Quotes are removed only as a matching pair: "12" with its quotes has 4 characters and
    // becomes substr(1, 2), while a lone quote character is kept, since it would otherwise count
    // as both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> processor_brands(const std::filesystem::path& root) {
  std::vector<std::string> brands;
  auto content = read_whole_file(root / "proc/cpuinfo");
  if (!content) return brands;
  std::istringstream lines(*content);
  std::string line;
  while (std::getline(lines, line)) {
    // Only the first colon splits the line, so the value may hold colons itself.
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string_view name = trim(std::string_view(line).substr(0, colon));
    std::string_view value = std::string_view(line).substr(colon + 1);
    // The kernel writes "name\t: value": one blank separates, anything after it is the value.
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    // A processor line adds an empty entry that a later model name line may fill, so a processor
    // without a name still keeps its place in the list. A model name before the first processor
    // line is skipped, as there is no entry to fill.
    if (name == "processor") {
      brands.emplace_back();
    } else if (name == "model name" && !brands.empty() && brands.back().empty()) {
      brands.back() = is_valid_utf8(value) ? std::string(value) : std::string();
    }
  }
  return brands;
}

std::string os_version_text(const std::filesystem::path& root, std::string_view kernel_release) {
  auto content = read_whole_file(root / "etc/os-release");
  // The second path is tried only when the first file cannot be read, not when it merely lacks
  // VERSION_ID.
  if (!content) content = read_whole_file(root / "usr/lib/os-release");
  std::optional<std::string> major;
  if (content) major = os_release_value(*content, "VERSION_ID");
  // A VERSION_ID that is present but empty also gives "0".
  return fmt::format("{} ({})", major && !major->empty() ? *major : "0", kernel_release);
}

std::string kernel_release() {
  utsname names{};
  // Failure shows only as an empty string, since the return type carries no error.
  if (::uname(&names) != 0) return "";
  return names.release;
}

Result<std::string> read_dmi_value(const std::filesystem::path& root, std::string_view name) {
  const std::filesystem::path path = root / "sys/class/dmi/id" / std::string(name);
  std::string failure;
  auto content = read_whole_file(path, &failure);
  if (!content) return make_error(fmt::format("cannot read {}: {}", std::string(name), failure));
  return *content;
}

}  // namespace vellumark::sysinfo
