// Starting the watcher, the keep-alive pings, and the signal and terminate handlers.
#include "platform/reporting/crash_handler.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/base/thread.hpp"
#include "platform/log/log_sink.hpp"
#include "platform/reporting/crash_channel.hpp"

// Starts a watcher process, pings it, and on a crash sends it one message and waits for its reply
// before the process dies. start_crash_reporter connects two sockets, fills HANDLER and installs
// the handlers; from then on on_crash_signal works from HANDLER. An uncaught exception goes
// through on_terminate, which stores its text and aborts, and so reaches the same signal handler.
// HANDLER is one per process, so one reporter can run at a time.
extern char** environ;

namespace vellumark::reporting {
namespace {

// The position in this list is also the index into HandlerState::previous, for saving and
// restoring alike.
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int CRASH_SIGNAL_COUNT = sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0];
constexpr int REPLY_WAIT_MS = 20'000;

// HANDLER: what the signal handlers need, set up in advance by start_crash_reporter (on the
// thread that starts it) and read by whichever thread crashes. A signal handler has no other
// way to find its state, and nothing here may be allocated once a crash is under way.
struct HandlerState {
  std::atomic<int> crash_fd{-1};
  // 0 until a crash; the first crashing thread swaps in its id and keeps the claim until the
  // process ends.
  std::atomic<pid_t> crashing_tid{0};
  std::atomic<bool> installed{false};
  // Partly filled ahead: the session at start, the reason in on_terminate. The signal handler adds
  // the rest in place and must leave those fields alone.
  CrashMessage message;
  struct sigaction previous[CRASH_SIGNAL_COUNT] = {};
  std::terminate_handler previous_terminate = nullptr;
};
HandlerState HANDLER;

pid_t current_tid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Cuts to capacity - 1 characters and always ends with a zero, so 256 bytes hold at most 255 of
// text; null gives an empty string. capacity must be at least 1.
void copy_text(char* to, std::size_t capacity, const char* from) {
  std::size_t i = 0;
  for (; from && from[i] && i + 1 < capacity; ++i) to[i] = from[i];
  to[i] = '\0';
}

void sleep_ms(long ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1'000'000};
  // nanosleep writes the time left back into ts, so an interrupted sleep goes on instead of
  // starting over.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Only async-signal-safe calls from here on: no allocation, no locks, no stdio.
void hand_crash_to_watcher(int signal, const siginfo_t* info, const void* context) {
  const int fd = HANDLER.crash_fd.load();
  if (fd < 0) return;
  CrashMessage& m = HANDLER.message;
  m.magic = CRASH_MESSAGE_MAGIC;
  m.kind = CrashMessageKind::crash;
  m.pid = static_cast<std::int32_t>(getpid());
  m.tid = static_cast<std::int32_t>(current_tid());
  m.signal = signal;
  m.signal_code = info ? info->si_code : 0;
  m.fault_address = info ? reinterpret_cast<std::uint64_t>(info->si_addr) : 0;
  if (context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
    for (int i = 0; i < 23; ++i) m.gregs[i] = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[i]);
    if (uc->uc_mcontext.fpregs) {
      const auto* fp = reinterpret_cast<const std::uint8_t*>(uc->uc_mcontext.fpregs);
      for (std::size_t i = 0; i < sizeof m.fxsave; ++i) m.fxsave[i] = fp[i];
      m.has_fxsave = 1;
    }
  }
  ssize_t sent = -1;
  do {
    // MSG_NOSIGNAL turns a vanished watcher into an error result; without it, SIGPIPE could end
    // the process inside the handler.
    sent = send(fd, &m, sizeof m, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(sizeof m)) return;
  // Waiting keeps the process, with its memory and threads, in place while the watcher works. The
  // reply byte is read but not examined, since the process ends the same way whatever it says.
  pollfd p{fd, POLLIN, 0};
  int ready = -1;
  do {
    ready = poll(&p, 1, REPLY_WAIT_MS);
  } while (ready < 0 && errno == EINTR);
  if (ready > 0) {
    char reply = 0;
    (void)!recv(fd, &reply, 1, 0);
  }
}

void on_crash_signal(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  const pid_t tid = current_tid();
  pid_t expected = 0;
  // A failed exchange loads the current owner into expected. From 0 the exchange succeeds and this
  // thread reports; another thread's id sends it to sleep; its own id means it has re-entered.
  if (!HANDLER.crashing_tid.compare_exchange_strong(expected, tid)) {
    if (expected != tid) {
      // Another thread is reporting; it ends the process when it is done.
      for (;;) sleep_ms(1000);
    }
    // A fault inside the handler itself: fall through to the default action.
  } else {
    hand_crash_to_watcher(signal, info, context);
  }
  // Earlier handlers are not chained to: the default action replaces this one, so the process ends
  // by the original signal.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  // The signal stays blocked until the handler returns; then the default action ends the
  // process, also for a signal that was sent rather than raised by a faulting instruction.
  syscall(SYS_tgkill, getpid(), tid, signal);
  errno = saved_errno;
}

// Runs in ordinary context, so it may rethrow to get at the exception's text. abort then raises
// SIGABRT, and on_crash_signal sends the message with this reason in it.
[[noreturn]] void on_terminate() {
  char* reason = HANDLER.message.reason;
  const std::size_t capacity = sizeof HANDLER.message.reason;
  if (auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      copy_text(reason, capacity, e.what());
    } catch (...) {
      copy_text(reason, capacity, "uncaught exception of unknown type");
    }
  } else {
    copy_text(reason, capacity, "std::terminate called without an active exception");
  }
  std::abort();
}

}  // namespace

struct CrashReporter::State {
  std::filesystem::path channel;
  pid_t watcher = -1;
  // Pings come from the keep-alive thread and the crash report from a signal handler; a socket
  // each keeps the two apart.
  UniqueFd ping_fd;
  UniqueFd crash_fd;
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::thread keep_alive;
};

CrashReporter::CrashReporter(std::unique_ptr<State> state) : state_(std::move(state)) {}

// The thread is joined first because it uses the state by raw pointer. The signal handlers are
// taken down before crash_fd is cleared, and state_ goes only after this body, so the sockets
// outlast the handlers. installed is released last, when another reporter may start.
CrashReporter::~CrashReporter() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  if (state_->keep_alive.joinable()) state_->keep_alive.join();
  for (int i = 0; i < CRASH_SIGNAL_COUNT; ++i) sigaction(CRASH_SIGNALS[i], &HANDLER.previous[i], nullptr);
  std::set_terminate(HANDLER.previous_terminate);
  HANDLER.crash_fd = -1;
  HANDLER.installed = false;
}

pid_t CrashReporter::watcher_pid() const { return state_->watcher; }
const std::filesystem::path& CrashReporter::channel_path() const { return state_->channel; }

namespace {

Result<std::string> own_executable() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return make_error(fmt::format("cannot find this executable: {}", std::strerror(errno)));
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

Result<UniqueFd> connect_once(const std::filesystem::path& path) {
  UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return make_error(fmt::format("cannot create a socket: {}", std::strerror(errno)));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copies the terminating zero too, which relies on the path being at most 107 bytes, as
  // make_crash_channel_path ensures.
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return make_error(fmt::format("cannot connect to {}: {}", path.native(), std::strerror(errno)));
  }
  return fd;
}

bool send_ping(int fd) {
  CrashMessage ping;
  ping.kind = CrashMessageKind::ping;
  ping.pid = static_cast<std::int32_t>(getpid());
  return send(fd, &ping, sizeof ping, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof ping);
}

// wait_for answers false when the interval runs out, which leads to a ping, and true as soon as
// stopping is set, so the destructor need not wait out an interval. A failed ping ends the loop
// for good.
void keep_alive_loop(CrashReporter::State* state, std::chrono::milliseconds interval) {
  std::unique_lock lock(state->mutex);
  while (!state->wake.wait_for(lock, interval, [&] { return state->stopping; })) {
    if (!send_ping(state->ping_fd.get())) {
      log_warn("crash", "the crash watcher stopped answering; crashes are no longer reported");
      break;
    }
  }
  // Without WNOHANG, a live watcher would block this thread and with it the destructor's join.
  int status = 0;
  waitpid(state->watcher, &status, WNOHANG);  // reaps a watcher that has already ended
}

}  // namespace

// The path, the spawn and the connections come first, then HANDLER is filled, then the handlers go
// in. Every return through fail lies before the first handler, so a failed start leaves the
// process's signal handling untouched.
Result<std::unique_ptr<CrashReporter>> start_crash_reporter(const CrashReporterOptions& options) {
  if (HANDLER.installed.exchange(true)) return make_error("a crash reporter is already running");
  auto fail = [](Error error) -> Result<std::unique_ptr<CrashReporter>> {
    HANDLER.installed = false;
    return error;
  };
  auto state = std::make_unique<CrashReporter::State>();
  const auto temp = options.temp_dir.empty() ? system_temp_folder() : options.temp_dir;
  auto channel = make_crash_channel_path(temp);
  if (!channel) return fail(channel.error());
  state->channel = channel.value();

  std::string executable = options.executable;
  if (executable.empty()) {
    auto own = own_executable();
    if (!own) return fail(own.error());
    executable = own.value();
  }
  std::string argument = fmt::format("{}={}", CRASH_WATCHER_ARGUMENT, state->channel.native());
  char* argv[] = {executable.data(), argument.data(), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A spawned process inherits the caller's signal mask; the empty one keeps signals blocked here
  // from being blocked in the watcher.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  const int spawned = posix_spawn(&state->watcher, executable.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn answers the error number itself, hence strerror(spawned). No watcher has run, so
  // the folder is still empty and rmdir can remove it.
  if (spawned != 0) {
    rmdir(state->channel.parent_path().c_str());
    return fail(make_error(fmt::format("cannot start the crash watcher {}: {}", executable, std::strerror(spawned))));
  }

  const auto deadline = std::chrono::steady_clock::now() + options.connect_timeout;
  Result<UniqueFd> ping = make_error("not tried");
  for (;;) {
    ping = connect_once(state->channel);
    if (ping) break;
    int status = 0;
    if (waitpid(state->watcher, &status, WNOHANG) == state->watcher) {
      return fail(make_error(fmt::format("the crash watcher ended before it could be reached ({})", ping.error().message)));
    }
    // Gives up when the next try would fall past the deadline: with a 1000 ms timeout and a 50 ms
    // retry, a failure at 960 ms is the last.
    if (std::chrono::steady_clock::now() + options.connect_retry > deadline) {
      return fail(make_error(fmt::format("the crash watcher could not be reached within {} ms: {}",
                                         options.connect_timeout.count(), ping.error().message)));
    }
    std::this_thread::sleep_for(options.connect_retry);
  }
  auto crash = connect_once(state->channel);
  if (!crash) return fail(crash.error());
  state->ping_fd = std::move(ping.value());
  state->crash_fd = std::move(crash.value());
  send_ping(state->ping_fd.get());

  // Where the kernel restricts ptrace to ancestors, the watcher (our child) needs leave to dump us.
  prctl(PR_SET_PTRACER, static_cast<unsigned long>(state->watcher), 0, 0, 0);

  install_alternate_signal_stack();
  HANDLER.crashing_tid = 0;
  // The message is filled before crash_fd is published, and crash_fd before the first handler is
  // installed, so a handler never finds a half-filled message.
  HANDLER.message = CrashMessage{};
  copy_text(HANDLER.message.session_id, sizeof HANDLER.message.session_id, options.session_id.c_str());
  HANDLER.message.session_started_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(options.session_started.time_since_epoch()).count();
  HANDLER.crash_fd = state->crash_fd.get();
  for (int i = 0; i < CRASH_SIGNAL_COUNT; ++i) {
    struct sigaction action {};
    action.sa_sigaction = &on_crash_signal;
    // SA_ONSTACK uses the thread's alternate stack where it has one; after a stack overflow the
    // normal stack has no room for the handler.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // The empty mask leaves other crash signals deliverable, so a SIGBUS while handling SIGSEGV
    // re-enters the handler and takes its own-thread branch.
    sigemptyset(&action.sa_mask);
    sigaction(CRASH_SIGNALS[i], &action, &HANDLER.previous[i]);
  }
  HANDLER.previous_terminate = std::set_terminate(&on_terminate);
  // Moving the unique_ptr into the reporter does not move State itself, so the raw pointer stays
  // valid, and the destructor joins the thread before State goes.
  state->keep_alive = start_thread([state = state.get(), interval = options.keep_alive] { keep_alive_loop(state, interval); });
  return std::unique_ptr<CrashReporter>(new CrashReporter(std::move(state)));
}

}  // namespace vellumark::reporting
