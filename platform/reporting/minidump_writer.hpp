// Writes a process snapshot in the minidump format (header, stream directory, system info,
// thread list with AMD64 contexts and stacks, module list, memory list, exception).
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/result.hpp"
#include "platform/reporting/crash_snapshot.hpp"

namespace vellumark::reporting {

namespace minidump {
inline constexpr std::uint32_t SIGNATURE = 0x504d444d;  // "MDMP"
inline constexpr std::uint32_t VERSION = 0xa793;
inline constexpr std::uint32_t THREAD_LIST_STREAM = 3;
inline constexpr std::uint32_t MODULE_LIST_STREAM = 4;
inline constexpr std::uint32_t MEMORY_LIST_STREAM = 5;
inline constexpr std::uint32_t EXCEPTION_STREAM = 6;
inline constexpr std::uint32_t SYSTEM_INFO_STREAM = 7;
inline constexpr std::uint16_t ARCHITECTURE_AMD64 = 9;
// The platform id that minidump processors read as Linux.
inline constexpr std::uint32_t PLATFORM_LINUX = 0x8201;
inline constexpr std::uint32_t CONTEXT_AMD64 = 0x00100000;
inline constexpr std::uint32_t CONTEXT_AMD64_ALL = CONTEXT_AMD64 | 0x1 | 0x2 | 0x4 | 0x8;  // control, integer, segments, float
inline constexpr std::size_t CONTEXT_AMD64_SIZE = 1232;
inline constexpr std::uint32_t CODEVIEW_PDB70 = 0x53445352;  // "RSDS"
}  // namespace minidump

// The whole file as bytes; `time` is the crash's Unix time in seconds.
std::string write_minidump(const ProcessSnapshot& snapshot, std::uint32_t time);

}  // namespace vellumark::reporting
