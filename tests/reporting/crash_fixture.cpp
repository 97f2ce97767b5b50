// A stand-in for the application in the crash tests: both roles, and crashes on purpose.
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/reporting/crash_channel.hpp"
#include "platform/runtime/runtime.hpp"
#include "src/startup/crash_reporter.hpp"
#include "src/startup/error_reporting.hpp"

namespace {

void write_info(pid_t watcher, long tid) {
  const char* path = std::getenv("CRASH_FIXTURE_INFO");
  if (!path) return;
  FILE* f = std::fopen(path, "w");
  if (!f) return;
  std::fprintf(f, "%d %ld %d\n", static_cast<int>(getpid()), tid, static_cast<int>(watcher));
  std::fclose(f);
}

[[noreturn]] void throw_through_noexcept() noexcept(false) { throw std::runtime_error("fixture failure"); }

// Runs off the end of the thread's stack; the volatile frame defeats tail calls, and the
// bound (never reached) keeps the compiler from calling the recursion infinite.
int overflow(long depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth > (1L << 40)) return frame[0];
  return overflow(depth + 1) + frame[0];
}

void crash(const std::string& mode) {
  if (mode == "segv") {
    *reinterpret_cast<volatile int*>(static_cast<std::uintptr_t>(0x10)) = 1;
  } else if (mode == "abort") {
    std::abort();
  } else if (mode == "throw") {
    throw_through_noexcept();
  } else if (mode == "overflow") {
    overflow(1);
  }
}

// Plays another process of the same user that found the channel: it connects, asks for a dump
// of itself with a text of its choosing when `ask_for_dump`, and pings for twelve seconds.
int intrude(const char* channel, bool ask_for_dump) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(channel) >= sizeof address.sun_path) return 2;
  std::strcpy(address.sun_path, channel);
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  bool connected = false;
  for (int attempt = 0; attempt < 100 && !connected; ++attempt) {
    connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (!connected) usleep(30'000);
  }
  if (!connected) return 2;
  vellumark::reporting::CrashMessage message;
  message.pid = static_cast<std::int32_t>(getpid());
  if (ask_for_dump) {
    message.kind = vellumark::reporting::CrashMessageKind::crash;
    message.tid = message.pid;
    message.signal = SIGSEGV;
    std::strcpy(message.reason, "injected text");
    (void)!send(fd, &message, sizeof message, MSG_NOSIGNAL);
  }
  message.kind = vellumark::reporting::CrashMessageKind::ping;
  for (int i = 0; i < 24; ++i) {
    (void)!send(fd, &message, sizeof message, MSG_NOSIGNAL);
    usleep(500'000);
  }
  close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && (std::strcmp(argv[1], "intrude-ping") == 0 || std::strcmp(argv[1], "intrude-dump") == 0)) {
    return intrude(argv[2], std::strcmp(argv[1], "intrude-dump") == 0);
  }
  if (auto channel = vellumark::crash_watcher_channel(argc, argv)) {
    if (std::getenv("CRASH_FIXTURE_SILENT_WATCHER")) {
      sleep(4);  // started, but never serves: the application must give up on its own
      return 0;
    }
    return vellumark::run_crash_watcher(*channel);
  }
  auto client = vellumark::start_error_reporting(true);
  auto reporter = vellumark::start_crash_reporter(*client);
  if (!reporter) return 3;
  const std::string mode = argc > 1 ? argv[1] : "exit";
  if (mode == "exit") {
    write_info(reporter->watcher_pid(), 0);
    client->flush(std::chrono::seconds(5));
    return 0;
  }
  // Crash on a worker of the command runtime, as most crashes would, while the main thread
  // waits; the worker gets its alternate signal stack from the runtime, not from here.
  vellumark::runtime::shell_runtime().spawn([&] {
    write_info(reporter->watcher_pid(), static_cast<long>(syscall(SYS_gettid)));
    client->flush(std::chrono::seconds(5));
    try {
      crash(mode);
    } catch (...) {
      std::terminate();  // as an exception escaping a thread function would
    }
  });
  sleep(60);
  return 4;
}
