// The messages between the application and its crash watcher, and the paths both sides use.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/fd.hpp"
#include "platform/base/result.hpp"

namespace vellumark::reporting {

inline constexpr std::string_view CRASH_WATCHER_ARGUMENT = "--crash-reporter-server";
inline constexpr std::uint32_t CRASH_MESSAGE_MAGIC = 0x564d4352;  // "VMCR"

enum class CrashMessageKind : std::uint32_t { ping = 1, crash = 2 };

// One message is one SOCK_SEQPACKET record of exactly this size. Plain data only: the crash
// handler fills it in place, without allocating, from a signal handler.
struct CrashMessage {
  std::uint32_t magic = CRASH_MESSAGE_MAGIC;
  CrashMessageKind kind = CrashMessageKind::ping;
  std::int32_t pid = 0;
  std::int32_t tid = 0;
  std::int32_t signal = 0;
  std::int32_t signal_code = 0;
  std::uint64_t fault_address = 0;
  // The crashing thread's registers when the signal arrived (mcontext gregs order) and its
  // FXSAVE area; the thread itself is by then inside the handler, so ptrace cannot see them.
  std::uint64_t gregs[23] = {};
  std::uint8_t fxsave[512] = {};
  std::uint32_t has_fxsave = 0;
  char reason[256] = {};  // the uncaught exception's text, when a terminate handler started it
  // The application's release-health session, which the watcher ends as crashed.
  char session_id[40] = {};
  std::int64_t session_started_ms = 0;
};

// The watcher's answer once the dump has been written (or could not be).
enum class CrashReply : std::uint8_t { dumped = 'D', failed = 'F' };

// Where a Unix socket path must fit: sun_path holds 108 bytes with its terminating zero.
inline constexpr std::size_t MAX_SOCKET_PATH = 107;

// $TMPDIR when set and not empty, else "/tmp".
std::filesystem::path system_temp_folder();

// Makes a fresh private folder (0700, by mkdtemp) in `temp` and answers the channel path in it:
// "temp-socket-" and 32 hex digits. When that path would not fit a socket address, the folder is
// made in $XDG_RUNTIME_DIR (when absolute) or "/tmp" instead, the first where it fits.
Result<std::filesystem::path> make_crash_channel_path(const std::filesystem::path& temp);

// Checks that a path fits a socket address and that its folder is a real folder (no symbolic
// link) owned by this user and closed to everyone else.
Status check_crash_channel_path(const std::filesystem::path& path);

// Opens "Crashes" in `temp`, creating it (0700) when missing; refuses a symbolic link or a
// folder owned by someone else, and narrows a wider mode to 0700. Answers the folder, opened.
Result<UniqueFd> open_crash_folder(const std::filesystem::path& temp);

}  // namespace vellumark::reporting
