// What the watcher takes from a crashed process: threads with registers and stacks, modules,
// the signal, and the machine's facts; the minidump writer turns it into a file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/reporting/crash_channel.hpp"

namespace vellumark::reporting {

struct CpuContext {
  std::uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0, rbp = 0, rsp = 0;
  std::uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
  std::uint64_t rip = 0, eflags = 0;
  std::uint16_t cs = 0, ds = 0, es = 0, fs = 0, gs = 0, ss = 0;
  std::uint8_t fxsave[512] = {};
  bool has_fxsave = false;
};

struct ThreadSnapshot {
  std::uint32_t tid = 0;
  CpuContext context;
  std::uint64_t stack_start = 0;
  std::string stack;  // bytes from stack_start upwards
};

struct ModuleSnapshot {
  std::uint64_t base = 0;
  std::uint64_t size = 0;
  std::string path;
  std::string build_id;  // the ELF note's bytes, empty when the file has none
};

struct MemorySnapshot {
  std::uint64_t start = 0;
  std::string bytes;
};

struct ProcessSnapshot {
  std::uint32_t pid = 0;
  std::uint32_t crash_tid = 0;
  std::int32_t signal = 0;
  std::int32_t signal_code = 0;
  std::uint64_t fault_address = 0;
  std::vector<ThreadSnapshot> threads;  // the crashing thread first
  std::vector<ModuleSnapshot> modules;
  std::vector<MemorySnapshot> memory;   // extra ranges, such as the code around the crash
  std::uint32_t processor_count = 0;
  std::string os_release;               // uname release, e.g. "6.1.0-18-amd64"
  std::string os_description;           // uname sysname, release and version
  bool threads_stopped = false;         // false when ptrace was refused: only the crash context is known
};

// The crashing thread's registers as the signal handler saw them.
CpuContext context_from_crash_message(const CrashMessage& message);

// Stops every thread of `pid` with ptrace (seize and interrupt), reads registers and stacks,
// the module list from /proc/PID/maps, and lets the threads go again. When ptrace is refused
// the snapshot still holds the crashing thread's context and the module list.
ProcessSnapshot snapshot_crashed_process(const CrashMessage& message);

// Reads a module list from the text of /proc/PID/maps: one module per mapped file that has an
// executable mapping, from its lowest to its highest mapped address.
std::vector<ModuleSnapshot> modules_from_maps(std::string_view maps);

// The GNU build id of an ELF file, empty when it has none or cannot be read.
std::string read_build_id(const std::string& path);

}  // namespace vellumark::reporting
