// A small reader of the minidump records the tests look at, by the format's own offsets.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellumark::testing {

// Turns the bytes of a minidump into plain structs whose fields a test can compare. parse() checks
// the signature, indexes the stream directory by type and then decodes the thread, module, memory,
// exception and system-info streams that are present. Thread and exception records lead on to a
// CONTEXT record, from which a few registers are kept. Reads are bounds-checked by need(), so a
// truncated dump ends in an exception.
struct DumpContext {
  std::uint32_t flags = 0;
  std::uint64_t rsp = 0, rbp = 0, rip = 0, rax = 0;
};

struct DumpThread {
  std::uint32_t tid = 0;
  std::uint64_t stack_start = 0;
  std::uint32_t stack_size = 0;
  DumpContext context;
};

struct DumpModule {
  std::uint64_t base = 0;
  std::uint32_t size = 0;
  std::string name;            // the UTF-16 name, narrowed (the tests use ASCII paths)
  std::string codeview;        // the raw CodeView record
};

struct DumpException {
  std::uint32_t tid = 0, code = 0, flags = 0;
  std::uint64_t address = 0;
  DumpContext context;
};

struct ParsedDump {
  std::uint32_t version = 0;
  // If a type occurs twice in the directory, the later entry replaces the earlier one.
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> streams;  // type -> (size, rva)
  std::vector<DumpThread> threads;
  std::vector<DumpModule> modules;
  std::vector<std::pair<std::uint64_t, std::string>> memory;
  std::optional<DumpException> exception;
  std::uint16_t architecture = 0;
  std::uint32_t platform_id = 0;
  std::uint32_t os_major = 0;
  std::string csd_version;
};

class DumpReader {
 public:
  // Keeps a reference, not a copy: the string must live until parse() has returned.
  explicit DumpReader(const std::string& bytes) : b_(bytes) {}

  ParsedDump parse() const {
    ParsedDump d;
    // The number is "MDMP" read as a little-endian word: bytes 4d 44 4d 50.
    if (u32(0) != 0x504d444d) throw std::runtime_error("no MDMP signature");
    // The format version is in the low 16 bits; the high half is up to the writer.
    d.version = u32(4) & 0xffff;
    const std::uint32_t count = u32(8), dir = u32(12);
    // A directory entry is 12 bytes: type, size, rva. Entry 2 therefore starts at dir + 24.
    for (std::uint32_t i = 0; i < count; ++i) d.streams[u32(dir + i * 12)] = {u32(dir + i * 12 + 4), u32(dir + i * 12 + 8)};
    if (auto s = d.streams.find(3); s != d.streams.end()) {
      const std::uint32_t at = s->second.second, n = u32(at);
      // The list is a 4-byte count and 48 bytes per thread, so two threads need 100 bytes.
      if (4 + n * 48 > s->second.first) throw std::runtime_error("thread list too short");
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t t = at + 4 + i * 48;
        // The record stores the context's size before its rva, while context() takes the rva
        // first; hence 44 before 40.
        d.threads.push_back({u32(t), u64(t + 24), u32(t + 32), context(u32(t + 44), u32(t + 40))});
      }
    }
    if (auto s = d.streams.find(4); s != d.streams.end()) {
      const std::uint32_t at = s->second.second, n = u32(at);
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t m = at + 4 + i * 108;
        DumpModule module{u64(m), u32(m + 8), text(u32(m + 20)), {}};
        const std::uint32_t cv_size = u32(m + 76), cv_rva = u32(m + 80);
        if (cv_size) module.codeview = slice(cv_rva, cv_size);
        d.modules.push_back(module);
      }
    }
    if (auto s = d.streams.find(5); s != d.streams.end()) {
      const std::uint32_t at = s->second.second, n = u32(at);
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t r = at + 4 + i * 16;
        // Size is at 8 and rva at 12, again swapped for slice().
        d.memory.push_back({u64(r), slice(u32(r + 12), u32(r + 8))});
      }
    }
    if (auto s = d.streams.find(6); s != d.streams.end()) {
      const std::uint32_t at = s->second.second;
      if (s->second.first != 168) throw std::runtime_error("exception stream is not 168 bytes");
      d.exception = DumpException{u32(at), u32(at + 8), u32(at + 12), u64(at + 24), context(u32(at + 164), u32(at + 160))};
    }
    if (auto s = d.streams.find(7); s != d.streams.end()) {
      const std::uint32_t at = s->second.second;
      if (s->second.first != 56) throw std::runtime_error("system info is not 56 bytes");
      d.architecture = u16(at);
      d.os_major = u32(at + 8);
      d.platform_id = u32(at + 20);
      d.csd_version = text(u32(at + 24));
    }
    return d;
  }

 private:
  void need(std::size_t at, std::size_t n) const {
    if (at + n > b_.size()) throw std::runtime_error("read past the end of the dump");
  }
  std::uint64_t le(std::size_t at, int n) const {
    need(at, static_cast<std::size_t>(n));
    std::uint64_t v = 0;
    // Starts from the highest byte: 34 12 gives 0x12, then 0x1234. Without the unsigned cast a
    // byte from 0x80 up could sign-extend and overwrite the bits already gathered.
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b_[at + static_cast<std::size_t>(i)]);
    return v;
  }
  std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(le(at, 2)); }
  std::uint32_t u32(std::size_t at) const { return static_cast<std::uint32_t>(le(at, 4)); }
  std::uint64_t u64(std::size_t at) const { return le(at, 8); }
  std::string slice(std::size_t at, std::size_t n) const {
    need(at, n);
    return b_.substr(at, n);
  }
  std::string text(std::uint32_t rva) const {
    // The prefix counts bytes without the terminator: "ab" has 4, its characters at rva + 4 and
    // rva + 6 and its zero at rva + 8.
    const std::uint32_t bytes = u32(rva);
    std::string out;
    for (std::uint32_t i = 0; i < bytes; i += 2) out.push_back(static_cast<char>(u16(rva + 4 + i)));
    if (u16(rva + 4 + bytes) != 0) throw std::runtime_error("string without its terminating zero");
    return out;
  }
  DumpContext context(std::uint32_t rva, std::uint32_t size) const {
    if (size != 1232) throw std::runtime_error("context is not an AMD64 CONTEXT");
    // The values follow the member order of DumpContext, not the order of their offsets.
    return {u32(rva + 48), u64(rva + 152), u64(rva + 160), u64(rva + 248), u64(rva + 120)};
  }
  const std::string& b_;
};

}  // namespace vellumark::testing
