// Taking a snapshot of a crashed process with ptrace and /proc.
#include "platform/reporting/crash_snapshot.hpp"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/ucontext.h>
#include <sys/user.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/base/c_handles.hpp"
#include "platform/base/fd.hpp"
#include "platform/log/log_sink.hpp"

namespace vellumark::reporting {
namespace {

// Enough for the frames a symbolicator walks; bounded so a dump of many threads stays small.
constexpr std::uint64_t STACK_BYTES = 64 * 1024;
// The x86-64 System V ABI lets a function use 128 bytes below rsp without moving it, so a stack
// copy that began at rsp could miss live locals of the innermost frame.
constexpr std::uint64_t RED_ZONE = 128;
// Split evenly around rip: for rip 0x401080 the wanted range is 0x401000 to 0x401100.
constexpr std::uint64_t CODE_AROUND_CRASH = 256;
// The farthest above the stack pointer that a readable mapping may start and still be taken for
// the overflowed stack.
constexpr std::uint64_t GUARD_GAP = 64 * 1024;

// One line of /proc/PID/maps. The range is half open: end is the first address past the mapping.
// The path stays empty for anonymous memory.
struct Mapping {
  std::uint64_t start = 0, end = 0, offset = 0;
  bool readable = false, executable = false;
  std::string path;
};

// Lines that don't give the range, permissions and offset are skipped, so an empty or unreadable
// maps text gives an empty list. The order of the text is kept, which read_stack relies on to meet
// the nearest mapping first.
std::vector<Mapping> parse_maps(std::string_view maps) {
  std::vector<Mapping> out;
  std::istringstream lines{std::string(maps)};
  std::string line;
  while (std::getline(lines, line)) {
    Mapping m;
    char perms[8] = {};
    unsigned long long start = 0, end = 0, offset = 0;
    int path_at = 0;
    // The suppressed fields and %n don't count towards the result, so a full line scores 4. The
    // width in %7s leaves room for the terminator in perms.
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %*s %*s %n", &start, &end, perms, &offset, &path_at) < 4) continue;
    m.start = start;
    m.end = end;
    m.offset = offset;
    m.readable = perms[0] == 'r';
    m.executable = perms[2] == 'x';
    // The path is the rest of the line and not another %s, because file names may hold spaces. An
    // offset of 0 or at the line's end means there is no path.
    if (path_at > 0 && static_cast<std::size_t>(path_at) < line.size()) m.path = line.substr(static_cast<std::size_t>(path_at));
    out.push_back(std::move(m));
  }
  return out;
}

// Streams until the end of the file, since files under /proc report a size of zero. A file that
// cannot be opened gives an empty string.
std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The result may be shorter than asked and is empty when nothing could be read; what it holds
// begins at `start`, so callers must use its own size and not the one they asked for.
std::string read_memory(pid_t pid, std::uint64_t start, std::uint64_t size) {
  std::string bytes(size, '\0');
  iovec local{bytes.data(), bytes.size()};
  iovec remote{reinterpret_cast<void*>(start), bytes.size()};
  const ssize_t got = process_vm_readv(pid, &local, 1, &remote, 1, 0);
  if (got > 0) {
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
  }
  // process_vm_readv is refused where /proc/PID/mem is not under some seccomp profiles.
  auto mem = open_fd(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
  if (!mem) return {};
  // One pread, not pread_full: memory may end in a page that cannot be read, and what came
  // before it is still worth keeping.
  const ssize_t read_bytes = pread(mem->get(), bytes.data(), bytes.size(), static_cast<off_t>(start));
  if (read_bytes <= 0) return {};
  bytes.resize(static_cast<std::size_t>(read_bytes));
  return bytes;
}

// The range [from, to) clipped to the readable mapping that holds `from`.
std::pair<std::uint64_t, std::uint64_t> clip(const std::vector<Mapping>& maps, std::uint64_t from, std::uint64_t to) {
  for (const auto& m : maps) {
    if (m.readable && from >= m.start && from < m.end) return {from, std::min(to, m.end)};
  }
  // A start of 0 is the mark for "not found", which is what the callers test.
  return {0, 0};
}

// Tries three starting points in turn: the red zone below rsp, rsp itself, then the nearest
// readable mapping just above. With rsp 0x7ffc1000 the first try is 0x7ffc0f80 to 0x7ffd0f80, cut
// at the mapping's end. When none fits, the thread keeps its registers and an empty stack.
void read_stack(pid_t pid, const std::vector<Mapping>& maps, ThreadSnapshot& thread) {
  const std::uint64_t sp = thread.context.rsp;
  const std::uint64_t from = sp > RED_ZONE ? sp - RED_ZONE : 0;
  auto [start, end] = clip(maps, from, from + STACK_BYTES);
  // When rsp lies within 128 bytes of the mapping's start, the red zone begins outside it and the
  // first try finds nothing.
  if (start == 0) std::tie(start, end) = clip(maps, sp, sp + STACK_BYTES);
  if (start == 0) {
    // A stack overflow leaves the stack pointer in the guard page: the frames begin just above.
    for (const auto& m : maps) {
      // Testing m.start > sp first keeps the unsigned subtraction from wrapping for mappings below
      // the stack pointer.
      if (m.readable && m.start > sp && m.start - sp <= GUARD_GAP) {
        start = m.start;
        end = std::min(m.end, m.start + STACK_BYTES);
        break;
      }
    }
  }
  if (start == 0 || end <= start) return;
  thread.stack = read_memory(pid, start, end - start);
  // An empty stack carries no address, so a failed read doesn't leave a start that points at
  // nothing.
  thread.stack_start = thread.stack.empty() ? 0 : start;
}

// Used for the threads other than the crashing one. A null `fp` leaves fxsave zeroed and
// has_fxsave false, so a reader must test the flag before using the area.
CpuContext context_from_regs(const user_regs_struct& r, const user_fpregs_struct* fp) {
  CpuContext c;
  c.rax = r.rax; c.rbx = r.rbx; c.rcx = r.rcx; c.rdx = r.rdx; c.rsi = r.rsi; c.rdi = r.rdi;
  c.rbp = r.rbp; c.rsp = r.rsp; c.r8 = r.r8; c.r9 = r.r9; c.r10 = r.r10; c.r11 = r.r11;
  c.r12 = r.r12; c.r13 = r.r13; c.r14 = r.r14; c.r15 = r.r15; c.rip = r.rip; c.eflags = r.eflags;
  c.cs = static_cast<std::uint16_t>(r.cs); c.ds = static_cast<std::uint16_t>(r.ds);
  c.es = static_cast<std::uint16_t>(r.es); c.fs = static_cast<std::uint16_t>(r.fs);
  c.gs = static_cast<std::uint16_t>(r.gs); c.ss = static_cast<std::uint16_t>(r.ss);
  if (fp) {
    // Both sides are the raw FXSAVE image, copied whole without converting fields; the copy is
    // valid only while the sizes agree.
    static_assert(sizeof(user_fpregs_struct) == sizeof(c.fxsave));
    std::memcpy(c.fxsave, fp, sizeof c.fxsave);
    c.has_fxsave = true;
  }
  return c;
}

std::vector<pid_t> thread_ids(pid_t pid) {
  std::vector<pid_t> tids;
  DirHandle dir(opendir(("/proc/" + std::to_string(pid) + "/task").c_str()));
  if (!dir) return tids;
  while (dirent* entry = readdir(dir.get())) {
    // Thread folders are named by number; the digit test drops "." and "..".
    if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') tids.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
  }
  return tids;
}

// Seizes and stops one thread; false when ptrace refuses or the thread has gone.
bool stop_thread(pid_t tid) {
  // Seizing attaches without stopping the thread; the interrupt that follows asks for the stop,
  // and waitpid below confirms it. Registers cannot be read before that.
  if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) return false;
  if (ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) {
    ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
    return false;
  }
  int status = 0;
  for (;;) {
    // Without __WALL, waitpid would pass over threads made by clone that don't report to their
    // parent with SIGCHLD.
    const pid_t got = waitpid(tid, &status, __WALL);
    if (got == tid && WIFSTOPPED(status)) return true;
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace

// The signal frame holds no ds or es, so these two stay zero here.
CpuContext context_from_crash_message(const CrashMessage& m) {
  CpuContext c;
  const auto* g = m.gregs;
  c.r8 = g[REG_R8]; c.r9 = g[REG_R9]; c.r10 = g[REG_R10]; c.r11 = g[REG_R11];
  c.r12 = g[REG_R12]; c.r13 = g[REG_R13]; c.r14 = g[REG_R14]; c.r15 = g[REG_R15];
  c.rdi = g[REG_RDI]; c.rsi = g[REG_RSI]; c.rbp = g[REG_RBP]; c.rbx = g[REG_RBX];
  c.rdx = g[REG_RDX]; c.rax = g[REG_RAX]; c.rcx = g[REG_RCX]; c.rsp = g[REG_RSP];
  c.rip = g[REG_RIP]; c.eflags = g[REG_EFL];
  // The kernel packs cs, gs and fs (and ss since 4.8) into one word of the signal frame.
  const std::uint64_t segments = g[REG_CSGSFS];
  // Each selector takes 16 bits: the word 0x002b000000000033 gives cs 0x33, gs 0, fs 0 and ss
  // 0x2b.
  c.cs = static_cast<std::uint16_t>(segments);
  c.gs = static_cast<std::uint16_t>(segments >> 16);
  c.fs = static_cast<std::uint16_t>(segments >> 32);
  c.ss = static_cast<std::uint16_t>(segments >> 48);
  if (m.has_fxsave) {
    std::memcpy(c.fxsave, m.fxsave, sizeof c.fxsave);
    c.has_fxsave = true;
  }
  return c;
}

// Merges the several mappings of a file into one range under its path, while `order` remembers
// where each path first appeared, since the map sorts by name. The flag beside the module records
// whether one of its mappings was executable.
std::vector<ModuleSnapshot> modules_from_maps(std::string_view maps_text) {
  const auto maps = parse_maps(maps_text);
  std::map<std::string, std::pair<ModuleSnapshot, bool>> by_path;
  std::vector<std::string> order;
  for (const auto& m : maps) {
    // Leaves out anonymous memory and the kernel's bracketed names such as [stack] and [vdso],
    // which have no file behind them.
    if (m.path.empty() || m.path.front() != '/') continue;
    auto [it, inserted] = by_path.try_emplace(m.path);
    auto& [module, executable] = it->second;
    if (inserted) {
      module.path = m.path;
      module.base = m.start;
      module.size = m.end - m.start;
      order.push_back(m.path);
    } else {
      // The end must be worked out before base is lowered, because size counts from the old base.
      // A module at 0x1000 of size 0x1000 joined by 0x3000-0x4000 ends at 0x4000 and gets size
      // 0x3000, gap included.
      const std::uint64_t end = std::max(module.base + module.size, m.end);
      module.base = std::min(module.base, m.start);
      module.size = end - module.base;
    }
    executable = executable || m.executable;
  }
  std::vector<ModuleSnapshot> out;
  for (const auto& path : order) {
    auto& [module, executable] = by_path[path];
    // Files mapped purely as data are dropped: no code address can fall in them.
    if (executable) out.push_back(std::move(module));
  }
  return out;
}

// Walks the notes in the file's PT_NOTE segments until it meets the GNU build id, and returns the
// raw bytes, not hex text.
std::string read_build_id(const std::string& path) {
  auto opened = open_fd(path.c_str(), O_RDONLY);
  if (!opened) return {};
  const int fd = opened->get();
  // Whole reads or nothing: a short read of a header is as useless as a failed one.
  auto read_at = [fd](void* into, std::size_t size, std::uint64_t offset) {
    auto got = pread_full(fd, std::span(static_cast<std::uint8_t*>(into), size), offset);
    return got && *got == size;
  };
  Elf64_Ehdr header{};
  if (!read_at(&header, sizeof header, 0)) return {};
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return {};
  // The table is read straight into an array of Elf64_Phdr, so the entry size must match; the
  // limit on the count bounds the allocation for a damaged file.
  if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum > 256) return {};
  std::vector<Elf64_Phdr> phdrs(header.e_phnum);
  if (!read_at(phdrs.data(), phdrs.size() * sizeof(Elf64_Phdr), header.e_phoff)) return {};
  for (const auto& ph : phdrs) {
    if (ph.p_type != PT_NOTE || ph.p_filesz > 65536) continue;
    std::string notes(ph.p_filesz, '\0');
    if (!read_at(notes.data(), notes.size(), ph.p_offset)) continue;
    std::size_t pos = 0;
    while (pos + sizeof(Elf64_Nhdr) <= notes.size()) {
      Elf64_Nhdr note{};
      std::memcpy(&note, notes.data() + pos, sizeof note);
      pos += sizeof note;
      // Name and descriptor are padded to four bytes in the file: a length of 5 takes 8, a length
      // of 20 stays 20.
      const std::size_t name_size = (note.n_namesz + 3u) & ~3u;
      const std::size_t desc_size = (note.n_descsz + 3u) & ~3u;
      // A note that runs past the segment ends the walk, because the place of the next one can't
      // be known.
      if (pos + name_size + desc_size > notes.size()) break;
      // Note types are numbered per owner, so the name must match too; its length of 4 counts the
      // terminating zero.
      if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(notes.data() + pos, "GNU", 4) == 0) {
        return notes.substr(pos + name_size, note.n_descsz);
      }
      pos += name_size + desc_size;
    }
  }
  return {};
}

// The order matters: stop the threads, read the maps and memory while nothing moves, let the
// threads go, and then read the module files. Ptrace ties a stopped thread to the thread that
// seized it, so these steps must stay on one thread.
ProcessSnapshot snapshot_crashed_process(const CrashMessage& message) {
  ProcessSnapshot snapshot;
  const pid_t pid = message.pid;
  snapshot.pid = static_cast<std::uint32_t>(pid);
  snapshot.crash_tid = static_cast<std::uint32_t>(message.tid);
  snapshot.signal = message.signal;
  snapshot.signal_code = message.signal_code;
  snapshot.fault_address = message.fault_address;
  // hardware_concurrency may answer 0 when the count is unknown.
  snapshot.processor_count = std::max(1u, std::thread::hardware_concurrency());
  utsname names{};
  if (uname(&names) == 0) {
    snapshot.os_release = names.release;
    snapshot.os_description = std::string(names.sysname) + " " + names.release + " " + names.version;
  }

  std::vector<pid_t> stopped;
  for (pid_t tid : thread_ids(pid)) {
    // A thread that cannot be stopped is left out; one stopped thread is enough to go on reading
    // memory.
    if (stop_thread(tid)) stopped.push_back(tid);
  }
  snapshot.threads_stopped = !stopped.empty();
  if (!snapshot.threads_stopped) {
    log_warn("crash", "ptrace refused for process {} ({}); the dump holds the crash context only", pid,
             std::strerror(errno));
  }
  const std::string maps_text = read_text_file("/proc/" + std::to_string(pid) + "/maps");
  const auto maps = parse_maps(maps_text);

  ThreadSnapshot crashed;
  crashed.tid = snapshot.crash_tid;
  // The registers come from the message, because by now the thread itself is running its signal
  // handler and ptrace would show that instead of the crash.
  crashed.context = context_from_crash_message(message);
  if (snapshot.threads_stopped) read_stack(pid, maps, crashed);
  snapshot.threads.push_back(std::move(crashed));
  for (pid_t tid : stopped) {
    if (static_cast<std::uint32_t>(tid) == snapshot.crash_tid) continue;
    user_regs_struct regs{};
    user_fpregs_struct fpregs{};
    // A thread whose registers can't be read is left out of the snapshot but stays in `stopped`,
    // so it is still released below.
    if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) != 0) continue;
    const bool has_fp = ptrace(PTRACE_GETFPREGS, tid, nullptr, &fpregs) == 0;
    ThreadSnapshot thread;
    thread.tid = static_cast<std::uint32_t>(tid);
    thread.context = context_from_regs(regs, has_fp ? &fpregs : nullptr);
    read_stack(pid, maps, thread);
    snapshot.threads.push_back(std::move(thread));
  }
  if (snapshot.threads_stopped) {
    // The crashing thread was pushed first, so front() is the crash's own context.
    const std::uint64_t rip = snapshot.threads.front().context.rip;
    const std::uint64_t from = rip > CODE_AROUND_CRASH / 2 ? rip - CODE_AROUND_CRASH / 2 : 0;
    auto [start, end] = clip(maps, from, from + CODE_AROUND_CRASH);
    if (start != 0 && end > start) {
      std::string code = read_memory(pid, start, end - start);
      if (!code.empty()) snapshot.memory.push_back({start, std::move(code)});
    }
  }
  // Must follow the last read of registers and memory. It comes before the build ids, which are
  // read from files on disk, so the application isn't held stopped for them.
  for (pid_t tid : stopped) ptrace(PTRACE_DETACH, tid, nullptr, nullptr);

  snapshot.modules = modules_from_maps(maps_text);
  for (auto& module : snapshot.modules) module.build_id = read_build_id(module.path);
  return snapshot;
}

}  // namespace vellumark::reporting
