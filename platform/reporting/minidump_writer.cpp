// The minidump layout: every record is written field by field in little-endian order, so the
// file does not depend on this compiler's struct packing.
#include "platform/reporting/minidump_writer.hpp"

#include <cpuid.h>

#include <cstring>
#include <vector>

#include "platform/base/utf8.hpp"

namespace vellumark::reporting {
namespace {

class Bytes {
 public:
  std::size_t size() const { return data_.size(); }
  std::uint32_t rva() const { return static_cast<std::uint32_t>(data_.size()); }
  void u8(std::uint8_t v) { data_.push_back(static_cast<char>(v)); }
  void u16(std::uint16_t v) { put(v, 2); }
  void u32(std::uint32_t v) { put(v, 4); }
  void u64(std::uint64_t v) { put(v, 8); }
  void raw(const void* p, std::size_t n) { data_.append(static_cast<const char*>(p), n); }
  void zeros(std::size_t n) { data_.append(n, '\0'); }
  void align(std::size_t to) { zeros((to - data_.size() % to) % to); }
  void patch_u32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data_[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
  }
  std::string take() { return std::move(data_); }

 private:
  void put(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) data_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  }
  std::string data_;
};

struct Location {
  std::uint32_t size = 0;
  std::uint32_t rva = 0;
};

void put_location(Bytes& out, Location l) {
  out.u32(l.size);
  out.u32(l.rva);
}

// A length-prefixed UTF-16LE text with a terminating zero; the length excludes the zero.
std::uint32_t put_string(Bytes& out, std::string_view utf8) {
  std::vector<std::uint16_t> units;
  for (std::size_t i = 0; i < utf8.size();) {
    // A byte that starts no well-formed sequence stands for itself as U+FFFD.
    const DecodedUtf8 decoded = decode_utf8_sequence(utf8, i);
    std::uint32_t cp = decoded.length == 0 ? 0xfffd : decoded.code_point;
    i += decoded.length == 0 ? 1 : decoded.length;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      units.push_back(static_cast<std::uint16_t>(0xd800 + (cp >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xdc00 + (cp & 0x3ff)));
    } else {
      units.push_back(static_cast<std::uint16_t>(cp));
    }
  }
  out.align(4);
  const std::uint32_t rva = out.rva();
  out.u32(static_cast<std::uint32_t>(units.size() * 2));
  for (auto u : units) out.u16(u);
  out.u16(0);
  return rva;
}

Location put_context(Bytes& out, const CpuContext& c) {
  out.align(16);
  const std::uint32_t rva = out.rva();
  out.zeros(6 * 8);  // P1Home .. P6Home
  out.u32(minidump::CONTEXT_AMD64_ALL);
  std::uint32_t mxcsr = 0;
  if (c.has_fxsave) std::memcpy(&mxcsr, c.fxsave + 24, 4);
  out.u32(mxcsr);
  for (std::uint16_t s : {c.cs, c.ds, c.es, c.fs, c.gs, c.ss}) out.u16(s);
  out.u32(static_cast<std::uint32_t>(c.eflags));
  out.zeros(6 * 8);  // Dr0-Dr3, Dr6, Dr7
  for (std::uint64_t r : {c.rax, c.rcx, c.rdx, c.rbx, c.rsp, c.rbp, c.rsi, c.rdi, c.r8, c.r9, c.r10, c.r11, c.r12,
                          c.r13, c.r14, c.r15, c.rip}) {
    out.u64(r);
  }
  if (c.has_fxsave) {
    out.raw(c.fxsave, sizeof c.fxsave);
  } else {
    out.zeros(512);
  }
  out.zeros(26 * 16 + 8 + 5 * 8);  // VectorRegister, VectorControl, debug and branch records
  return {static_cast<std::uint32_t>(minidump::CONTEXT_AMD64_SIZE), rva};
}

Location put_memory(Bytes& out, const std::string& bytes) {
  out.align(16);
  const std::uint32_t rva = out.rva();
  out.raw(bytes.data(), bytes.size());
  return {static_cast<std::uint32_t>(bytes.size()), rva};
}

struct Cpu {
  std::uint32_t vendor[3] = {};
  std::uint32_t version = 0;
  std::uint32_t features = 0;
  std::uint32_t amd_features = 0;
};

Cpu read_cpu() {
  Cpu cpu;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    cpu.vendor[0] = b;
    cpu.vendor[1] = d;
    cpu.vendor[2] = c;
  }
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    cpu.version = a;
    cpu.features = d;
  }
  if (__get_cpuid(0x80000001, &a, &b, &c, &d)) cpu.amd_features = d;
  return cpu;
}

void parse_release(std::string_view release, std::uint32_t (&parts)[3]) {
  std::size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    std::uint32_t value = 0;
    while (i < release.size() && release[i] >= '0' && release[i] <= '9') value = value * 10 + static_cast<std::uint32_t>(release[i++] - '0');
    parts[k] = value;
    if (i < release.size() && release[i] == '.') ++i; else break;
  }
}

}  // namespace

std::string write_minidump(const ProcessSnapshot& s, std::uint32_t time) {
  constexpr std::uint32_t stream_count = 5;
  Bytes out;
  out.u32(minidump::SIGNATURE);
  out.u32(minidump::VERSION);
  out.u32(stream_count);
  out.u32(32);  // the directory follows the header
  out.u32(0);   // checksum
  out.u32(time);
  out.u64(0);  // flags: MiniDumpNormal
  const std::size_t directory_at = out.size();
  out.zeros(stream_count * 12);

  std::vector<std::pair<std::uint32_t, Location>> streams;

  // Payloads before the records that point at them.
  std::vector<Location> contexts, stacks;
  for (const auto& t : s.threads) {
    contexts.push_back(put_context(out, t.context));
    stacks.push_back(put_memory(out, t.stack));
  }
  std::vector<Location> extra;
  for (const auto& m : s.memory) extra.push_back(put_memory(out, m.bytes));
  std::vector<std::uint32_t> names;
  std::vector<Location> codeview;
  for (const auto& m : s.modules) {
    names.push_back(put_string(out, m.path));
    if (m.build_id.empty()) {
      codeview.push_back({});
      continue;
    }
    // A PDB 7.0 CodeView record carries the build id as the debug identifier (its first 16
    // bytes, zero-padded) and the file path as the debug file.
    out.align(4);
    const std::uint32_t rva = out.rva();
    out.u32(minidump::CODEVIEW_PDB70);
    std::uint8_t guid[16] = {};
    std::memcpy(guid, m.build_id.data(), std::min<std::size_t>(16, m.build_id.size()));
    out.raw(guid, 16);
    out.u32(0);  // age
    out.raw(m.path.c_str(), m.path.size() + 1);
    codeview.push_back({out.rva() - rva, rva});
  }
  const std::uint32_t csd_rva = put_string(out, s.os_description);

  out.align(8);
  Location thread_list{0, out.rva()};
  out.u32(static_cast<std::uint32_t>(s.threads.size()));
  for (std::size_t i = 0; i < s.threads.size(); ++i) {
    const auto& t = s.threads[i];
    out.u32(t.tid);
    out.u32(0);  // suspend count
    out.u32(0);  // priority class
    out.u32(0);  // priority
    out.u64(0);  // TEB
    out.u64(t.stack_start);
    put_location(out, stacks[i]);
    put_location(out, contexts[i]);
  }
  thread_list.size = out.rva() - thread_list.rva;
  streams.push_back({minidump::THREAD_LIST_STREAM, thread_list});

  out.align(8);
  Location module_list{0, out.rva()};
  out.u32(static_cast<std::uint32_t>(s.modules.size()));
  for (std::size_t i = 0; i < s.modules.size(); ++i) {
    const auto& m = s.modules[i];
    out.u64(m.base);
    out.u32(static_cast<std::uint32_t>(m.size));
    out.u32(0);  // checksum
    out.u32(0);  // time stamp
    out.u32(names[i]);
    out.zeros(13 * 4);  // VS_FIXEDFILEINFO
    put_location(out, codeview[i]);
    put_location(out, {});  // misc record
    out.u64(0);
    out.u64(0);
  }
  module_list.size = out.rva() - module_list.rva;
  streams.push_back({minidump::MODULE_LIST_STREAM, module_list});

  out.align(8);
  Location memory_list{0, out.rva()};
  out.u32(static_cast<std::uint32_t>(s.threads.size() + s.memory.size()));
  for (std::size_t i = 0; i < s.threads.size(); ++i) {
    out.u64(s.threads[i].stack_start);
    put_location(out, stacks[i]);
  }
  for (std::size_t i = 0; i < s.memory.size(); ++i) {
    out.u64(s.memory[i].start);
    put_location(out, extra[i]);
  }
  memory_list.size = out.rva() - memory_list.rva;
  streams.push_back({minidump::MEMORY_LIST_STREAM, memory_list});

  out.align(8);
  Location exception{0, out.rva()};
  out.u32(s.crash_tid);
  out.u32(0);  // alignment
  out.u32(static_cast<std::uint32_t>(s.signal));       // exception code: the signal
  out.u32(static_cast<std::uint32_t>(s.signal_code));  // exception flags: its si_code
  out.u64(0);                                          // nested record
  out.u64(s.fault_address);
  out.u32(1);  // number of parameters
  out.u32(0);
  out.u64(s.fault_address);
  out.zeros(14 * 8);
  put_location(out, contexts.empty() ? Location{} : contexts.front());
  exception.size = out.rva() - exception.rva;
  streams.push_back({minidump::EXCEPTION_STREAM, exception});

  out.align(8);
  Location system_info{0, out.rva()};
  const Cpu cpu = read_cpu();
  std::uint32_t version[3] = {};
  parse_release(s.os_release, version);
  const std::uint32_t family = (cpu.version >> 8) & 0xf;
  const std::uint32_t model = (cpu.version >> 4) & 0xf;
  const std::uint32_t stepping = cpu.version & 0xf;
  out.u16(minidump::ARCHITECTURE_AMD64);
  out.u16(static_cast<std::uint16_t>(family));
  out.u16(static_cast<std::uint16_t>((model << 8) | stepping));
  out.u8(static_cast<std::uint8_t>(std::min<std::uint32_t>(s.processor_count, 255)));
  out.u8(1);  // product type: workstation
  out.u32(version[0]);
  out.u32(version[1]);
  out.u32(version[2]);
  out.u32(minidump::PLATFORM_LINUX);
  out.u32(csd_rva);
  out.u16(0);  // suite mask
  out.u16(0);
  for (std::uint32_t v : cpu.vendor) out.u32(v);
  out.u32(cpu.version);
  out.u32(cpu.features);
  out.u32(cpu.amd_features);
  system_info.size = out.rva() - system_info.rva;
  streams.push_back({minidump::SYSTEM_INFO_STREAM, system_info});

  for (std::size_t i = 0; i < streams.size(); ++i) {
    out.patch_u32(directory_at + i * 12, streams[i].first);
    out.patch_u32(directory_at + i * 12 + 4, streams[i].second.size);
    out.patch_u32(directory_at + i * 12 + 8, streams[i].second.rva);
  }
  return out.take();
}

}  // namespace vellumark::reporting
