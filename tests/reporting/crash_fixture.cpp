// A stand-in for the application in the crash tests: both roles, and crashes on purpose.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/runtime/runtime.hpp"
#include "src/main/crash_reporter.hpp"
#include "src/main/error_reporting.hpp"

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

}  // namespace

int main(int argc, char** argv) {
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
