// The watcher's serve loop and its handling of one crash.
#include "platform/reporting/crash_watcher.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "platform/base/fd.hpp"
#include "platform/log/log_sink.hpp"
#include "platform/reporting/crash_channel.hpp"
#include "platform/reporting/crash_snapshot.hpp"
#include "platform/reporting/ids.hpp"
#include "platform/reporting/minidump_writer.hpp"

namespace vellumark::reporting {
namespace {

// Listens on a Unix socket for the parent process and turns one crash message into a minidump and
// a fatal event. A connection is checked by its kernel credentials when accepted and then kept as
// a peer. Well-formed messages from peers put off the stale time-out, and a crash message naming
// the sender's own pid is handled and ends the loop. Handling writes the dump file, answers the
// application, reads the file back into an event's attachment, flushes the client and deletes the
// file.
struct Peer {
  UniqueFd fd;
  pid_t pid = 0;
};

Result<std::string> read_all(int folder, const std::string& name) {
  // Opening by name relative to the folder's descriptor keeps to the folder already opened, even
  // if its path is changed meanwhile; O_NOFOLLOW refuses a symbolic link in the file's place.
  auto fd = openat_fd(folder, name.c_str(), O_RDONLY | O_NOFOLLOW);
  if (!fd) return make_error(fmt::format("cannot read the crash dump {}: {}", name, fd.error().message));
  std::string bytes;
  std::uint8_t buffer[65536];
  for (;;) {
    auto got = read_some(fd->get(), buffer);
    if (!got) return make_error(fmt::format("cannot read the crash dump {}: {}", name, got.error().message));
    if (*got == 0) break;
    bytes.append(reinterpret_cast<const char*>(buffer), *got);
  }
  return bytes;
}

std::string describe_crash(const CrashMessage& m) {
  // A reason says more than the signal, so it wins. The array may be filled to its last byte
  // without a terminator, hence the strnlen.
  if (m.reason[0] != '\0') {
    return fmt::format("uncaught exception: {}", std::string(m.reason, strnlen(m.reason, sizeof m.reason)));
  }
  const char* text = strsignal(m.signal);
  // These signals carry a fault address: SIGSEGV with address 16 reads "Segmentation fault at
  // 0x10". For others, such as SIGABRT, an address would mean nothing.
  if (m.signal == SIGSEGV || m.signal == SIGBUS || m.signal == SIGILL || m.signal == SIGFPE) {
    return fmt::format("{} at 0x{:x}", text ? text : "fatal signal", m.fault_address);
  }
  return text ? text : "fatal signal";
}

// Writes the dump into the crash folder; answers the file's name.
Result<std::string> write_dump_file(int folder, const CrashMessage& message) {
  const std::string name = new_uuid_hyphenated() + ".dmp";
  // O_EXCL refuses a name that already exists, and mode 0600 keeps the dump, which holds the
  // application's memory, to this user. The file is created before the snapshot, so a folder that
  // can't be written to fails before a thread is stopped.
  auto file = openat_fd(folder, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW, 0600);
  if (!file) return make_error(fmt::format("cannot create the crash dump {}: {}", name, file.error().message));
  const ProcessSnapshot snapshot = snapshot_crashed_process(message);
  const std::string bytes = write_minidump(snapshot, static_cast<std::uint32_t>(std::time(nullptr)));
  if (Status written = write_all(file->get(), bytes); !written) {
    // Removes the partly written file, since on failure the caller gets no name to delete it by.
    unlinkat(folder, name.c_str(), 0);
    return make_error(fmt::format("cannot write the crash dump {}: {}", name, written.error().message));
  }
  return name;
}

// Runs once per watcher, as the serve loop ends after it. Failures are logged and not returned;
// the application learns just whether the dump was written.
void handle_crash(const Peer& peer, const CrashMessage& message, Client& client, const CrashWatcherOptions& options) {
  const auto temp = options.temp_dir.empty() ? system_temp_folder() : options.temp_dir;
  auto folder = open_crash_folder(temp);
  // A folder that can't be opened is carried on as a failed name, so both kinds of failure go
  // through the same reply and the same log line.
  Result<std::string> name = folder ? write_dump_file(folder->get(), message) : Result<std::string>(folder.error());
  // The application waits for this before it dies; answer before the (slower) sending.
  const auto reply = static_cast<char>(name ? CrashReply::dumped : CrashReply::failed);
  (void)!send(peer.fd.get(), &reply, 1, MSG_NOSIGNAL);
  if (!name) {
    log_error("crash", "the crash of process {} was not dumped: {}", message.pid, name.error().message);
    return;
  }
  auto bytes = read_all(folder->get(), name.value());
  if (!bytes) {
    log_error("crash", "{}", bytes.error().message);
  } else {
    Json exception = {{"type", crash_signal_name(message.signal)},
                      {"value", describe_crash(message)},
                      {"mechanism", {{"type", "minidump"}, {"handled", false}, {"synthetic", true}}}};
    Json event = {{"level", "fatal"}, {"exception", {{"values", Json::array({exception})}}}};
    CaptureHint hint;
    // The tag describes the watcher; this event describes the application.
    hint.without_tags = {"event.process"};
    const std::string session_id(message.session_id, strnlen(message.session_id, sizeof message.session_id));
    // An empty id means that the application had no session, so the event ends none.
    if (!session_id.empty()) {
      hint.crashed_session = SessionInfo{
          session_id, std::chrono::system_clock::time_point(std::chrono::milliseconds(message.session_started_ms)), 0};
    }
    hint.attachments.push_back({name->empty() ? "minidump.dmp" : name.value(), std::move(bytes.value()), "event.minidump"});
    client.capture_event(std::move(event), std::move(hint));
    // The process may end soon after this returns, so sending is waited for here, up to the time
    // limit.
    if (!client.flush(options.flush_timeout)) log_warn("crash", "the crash report could not be sent in time");
  }
  // Reached also when the dump could not be read back or sent in time, so the file is not kept for
  // a later try.
  unlinkat(folder->get(), name->c_str(), 0);
}

// Only the process that started the watcher is served, and only while it is still our parent:
// once it has died its pid may be reused, and we have been handed to a reaper.
bool served_process(const ucred& peer, pid_t application) {
  return peer.uid == geteuid() && peer.pid == application && getppid() == application;
}

}  // namespace

std::string_view crash_signal_name(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

Status serve_crash_channel(std::string_view socket_path, Client& client, const CrashWatcherOptions& options) {
  client.set_tag("event.process", "crash-reporter");
  const std::filesystem::path path(socket_path);
  // Must come before the copy into sun_path below, which has no length check of its own.
  if (Status safe = check_crash_channel_path(path); !safe) return safe;

  // SOCK_SEQPACKET keeps message boundaries, so one recv takes one whole CrashMessage and no
  // reassembly is needed.
  UniqueFd listener(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return make_error(fmt::format("cannot create the crash channel: {}", std::strerror(errno)));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  if (bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener.get(), 4) != 0) {
    return make_error(fmt::format("cannot serve the crash channel {}: {}", path.native(), std::strerror(errno)));
  }

  // The application started us; nobody else may keep us alive or have us send anything.
  const pid_t application = getppid();
  std::vector<Peer> peers;
  // The steady clock keeps a change of the system time from ending the watch early or stretching
  // it.
  auto last_heard = std::chrono::steady_clock::now();
  bool done = false;
  while (!done) {
    const auto waited = std::chrono::steady_clock::now() - last_heard;
    if (waited >= options.stale_timeout) break;
    // The cast rounds down, so with 0.4 ms left poll would get 0 and the loop would spin; adding 1
    // makes it wait 1 ms.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(options.stale_timeout - waited).count() + 1;
    // Entry 0 is the listener and entry i belongs to peers[i - 1]; the loop below depends on this
    // pairing.
    std::vector<pollfd> polls{{listener.get(), POLLIN, 0}};
    for (const auto& peer : peers) polls.push_back({peer.fd.get(), POLLIN, 0});
    const int ready = poll(polls.data(), polls.size(), static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return make_error(fmt::format("crash channel failed: {}", std::strerror(errno)));
    // On a time-out or an interrupted poll, the top of the loop works out the remaining time
    // again.
    if (ready <= 0) continue;

    if (polls[0].revents & POLLIN) {
      UniqueFd fd(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      ucred cred{};
      socklen_t len = sizeof cred;
      if (fd.valid() && getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && served_process(cred, application)) {
        // Appended at the end, so the pairing with this round's polls holds; the new peer is
        // polled from the next round on. A refused connection closes when fd goes out of scope.
        peers.push_back({std::move(fd), cred.pid});
      } else if (fd.valid()) {
        log_warn("crash", "refused a crash channel connection from process {}", cred.pid);
      }
    }
    // Runs backwards because erasing a peer shifts those after it, and these have been dealt with
    // already. With no peers, i starts at 0 and the body is skipped.
    for (std::size_t i = polls.size() - 1; i >= 1 && !done; --i) {
      if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Peer& peer = peers[i - 1];
      CrashMessage message;
      const ssize_t n = recv(peer.fd.get(), &message, sizeof message, 0);
      // The peer closed its end or the read failed. Losing a peer doesn't end the watch; the stale
      // time-out does that.
      if (n <= 0) {
        peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(i - 1));
        continue;
      }
      // A message of the wrong size or magic is ignored and doesn't put off the time-out, but its
      // connection stays open.
      if (n != static_cast<ssize_t>(sizeof message) || message.magic != CRASH_MESSAGE_MAGIC) continue;
      last_heard = std::chrono::steady_clock::now();
      // Other kinds of message have done their work by refreshing last_heard.
      if (message.kind != CrashMessageKind::crash) continue;
      // A process may only ask for a dump of itself.
      if (message.pid != peer.pid) {
        log_warn("crash", "refused a crash request for process {} from process {}", message.pid, peer.pid);
        continue;
      }
      handle_crash(peer, message, client, options);
      done = true;
    }
  }
  unlink(path.c_str());
  // rmdir removes just an empty folder, so other files in it keep it in place; the result is
  // ignored.
  rmdir(path.parent_path().c_str());
  return ok_status();
}

}  // namespace vellumark::reporting
