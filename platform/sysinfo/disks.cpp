// Mounted block devices in mountinfo order, named by their file-system labels.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "platform/base/utf8.hpp"
#include "platform/sysinfo/sysinfo.hpp"

namespace vellumark::sysinfo {
namespace {

namespace fs = std::filesystem;

bool is_octal(char c) { return c >= '0' && c <= '7'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// mountinfo writes blanks, tabs, newlines and backslashes in paths as octal escapes (\040).
std::string decode_octal_escapes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 4 <= text.size() &&
        is_octal(text[i + 1]) && is_octal(text[i + 2]) && is_octal(text[i + 3])) {
      out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// udev names the by-label links with \xNN for blanks, slashes and bytes it does not keep.
std::string decode_udev_escapes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 4 <= text.size() && text[i + 1] == 'x' && hex_value(text[i + 2]) >= 0 &&
        hex_value(text[i + 3]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 2]) * 16 + hex_value(text[i + 3]));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Device name ("sda1", "dm-0", "nvme0n1p2") of each label.
std::map<std::string, std::string> labels_by_device(const fs::path& root) {
  std::map<std::string, std::string> labels;
  std::error_code ec;
  for (fs::directory_iterator it(root / "dev/disk/by-label", ec), end; !ec && it != end; it.increment(ec)) {
    fs::path target = fs::read_symlink(it->path(), ec);
    if (ec) {
      ec.clear();
      continue;
    }
    labels.emplace(target.filename().string(), replace_invalid_utf8(decode_udev_escapes(it->path().filename().string())));
  }
  return labels;
}

// The kernel's name of a mounted block device, or nullopt when the mount is not backed by one.
std::optional<std::string> block_device_name(const fs::path& root, std::string_view device_number,
                                             std::string_view source) {
  std::error_code ec;
  if (device_number.substr(0, 2) != "0:") {
    fs::path entry = root / "sys/dev/block" / std::string(device_number);
    if (fs::exists(fs::symlink_status(entry, ec))) {
      fs::path target = fs::read_symlink(entry, ec);
      if (!ec) return target.filename().string();
      if (source.substr(0, 5) == "/dev/") return fs::path(std::string(source)).filename().string();
      return entry.filename().string();
    }
  }
  // Some file systems (btrfs) report an anonymous device number; their source still names
  // the block device.
  if (source.substr(0, 5) == "/dev/") {
    fs::path device = root / std::string(source.substr(1));
    if (fs::is_block_file(device, ec)) {
      fs::path resolved = fs::canonical(device, ec);
      return (ec ? device : resolved).filename().string();
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<Disk> mounted_disks(const fs::path& root) {
  std::vector<Disk> disks;
  std::ifstream in(root / "proc/self/mountinfo");
  if (!in) return disks;
  const auto labels = labels_by_device(root);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device_number, mount_root, mount_path, options, field;
    if (!(fields >> id >> parent >> device_number >> mount_root >> mount_path >> options)) continue;
    while (fields >> field && field != "-") {
    }
    std::string fs_type, source;
    if (field != "-" || !(fields >> fs_type >> source)) continue;
    auto name = block_device_name(root, device_number, decode_octal_escapes(source));
    if (!name) continue;
    auto label = labels.find(*name);
    disks.push_back(Disk{label == labels.end() ? std::string() : label->second, decode_octal_escapes(mount_path)});
  }
  return disks;
}

}  // namespace vellumark::sysinfo
