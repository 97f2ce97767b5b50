// Facts about this computer for the device identifier: processor, OS version, disks, machine id.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace vellumark::sysinfo {

// Every reader takes the folder that stands for "/", so that tests can hand in a fake tree.

// One brand text per logical processor, in /proc/cpuinfo order ("model name"; empty when the
// processor reports none or the text is not UTF-8). Empty when cpuinfo cannot be read.
std::vector<std::string> processor_brands(const std::filesystem::path& root);

// "VERSION_ID (kernel release)", e.g. "12 (6.1.0-18-amd64)"; the major part is "0" when
// os-release has no VERSION_ID.
std::string os_version_text(const std::filesystem::path& root, std::string_view kernel_release);

// The running kernel's release, as uname reports it.
std::string kernel_release();

struct Disk {
  std::string name;        // the file-system label, empty when the volume has none
  std::string mount_path;
};

// One entry per mount of a block device, in /proc/self/mountinfo order.
std::vector<Disk> mounted_disks(const std::filesystem::path& root);

// A machine identifier for this application only: HMAC-SHA256 keyed by the 128-bit
// /etc/machine-id over `app_identifier`, shown as a version 4 UUID. The machine id itself is
// confidential and never leaves this function.
Result<std::string> app_specific_machine_id(const std::filesystem::path& root, std::string_view app_identifier);

// The text of /sys/class/dmi/id/NAME (e.g. "product_uuid", "product_serial"), unmodified.
Result<std::string> read_dmi_value(const std::filesystem::path& root, std::string_view name);

// A new random version 4 UUID, hyphenated, lower case.
std::string new_uuid_v4();

}  // namespace vellumark::sysinfo
