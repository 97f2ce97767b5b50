// The crash reporter end to end: the fixture crashes, its watcher dumps it and the dump
// reaches a collector on 127.0.0.1.
#include <gtest/gtest.h>

#include "platform/reporting/client.hpp"
#include "platform/reporting/envelope.hpp"
#include "platform/reporting/crash_watcher.hpp"
#include "platform/reporting/minidump_writer.hpp"
#include "tests/reporting/collector.hpp"
#include "tests/reporting/crash_test_support.hpp"
#include "tests/reporting/minidump_reader.hpp"

namespace vellumark::testing {
namespace {

using namespace std::chrono_literals;

struct CrashCase {
  const char* mode;
  int signal;
  const char* value_contains;
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.mode; }

class CrashReport : public ::testing::TestWithParam<CrashCase> {};

std::vector<reporting::Envelope> event_envelopes(const Collector& collector) {
  std::vector<reporting::Envelope> out;
  for (const auto& request : collector.requests()) {
    auto envelope = reporting::parse_envelope(request.body);
    if (!envelope) continue;
    for (const auto& item : envelope->items) {
      if (item.headers.value("type", "") == "event") {
        out.push_back(envelope.value());
        break;
      }
    }
  }
  return out;
}

TEST_P(CrashReport, ReachesTheCollectorAsOneFatalEventWithItsMinidump) {
  const CrashCase& c = GetParam();
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  Collector collector;
  ShortTempDir temp;
  const auto info_path = temp.path() / "info";
  const pid_t fixture = spawn({fixture_path(), c.mode},
                              {{"TMPDIR", temp.path().native()},
                               {"VELLUMARK_ERROR_REPORT_DSN", collector.dsn()},
                               {"CRASH_FIXTURE_INFO", info_path.native()}},
                              {"SENTRY_ENVIRONMENT"});
  ASSERT_GT(fixture, 0);
  auto status = wait_exit(fixture, 30s);
  ASSERT_TRUE(status) << "the crashed application did not end";
  ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << *status;
  EXPECT_EQ(WTERMSIG(*status), c.signal);
  const FixtureInfo info = read_info(info_path);
  ASSERT_GT(info.watcher, 0);
  auto watcher_status = wait_exit(info.watcher, 30s);
  ASSERT_TRUE(watcher_status) << "the watcher did not end after the crash";
  EXPECT_TRUE(WIFEXITED(*watcher_status) && WEXITSTATUS(*watcher_status) == 0);

  const auto envelopes = event_envelopes(collector);
  ASSERT_EQ(envelopes.size(), 1u) << "exactly one crash report";
  const auto& envelope = envelopes[0];
  const Json event = Json::parse(envelope.items.at(0).payload);
  EXPECT_EQ(event["level"], "fatal");
  EXPECT_EQ(event["release"], "app@1.0.8");
  EXPECT_EQ(event["environment"], "production");
  EXPECT_FALSE(event.contains("server_name"));
  EXPECT_FALSE(event.contains("tags") && event["tags"].contains("event.process"));
  const std::string host = reporting::machine_name();
  EXPECT_EQ(envelope.items[0].payload.find(host), std::string::npos) << "the machine name left the process";
  EXPECT_EQ(event["exception"]["values"][0]["type"], reporting::crash_signal_name(c.signal));
  EXPECT_NE(event["exception"]["values"][0]["value"].get<std::string>().find(c.value_contains), std::string::npos)
      << event["exception"].dump();

  ASSERT_EQ(envelope.items.size(), 3u);
  const auto& attachment = envelope.items[1];

  // The application's own session, begun when its client started, ends as crashed.
  std::optional<Json> started;
  for (const auto& request : collector.requests()) {
    auto sent = reporting::parse_envelope(request.body).value();
    if (sent.items.size() == 1 && sent.items[0].headers["type"] == "session") started = Json::parse(sent.items[0].payload);
  }
  ASSERT_TRUE(started) << "the application's session was sent at start";
  EXPECT_EQ(envelope.items[2].headers["type"], "session");
  const Json crashed = Json::parse(envelope.items[2].payload);
  EXPECT_EQ(crashed["sid"], (*started)["sid"]);
  EXPECT_EQ(crashed["status"], "crashed");
  EXPECT_EQ(crashed["started"], (*started)["started"]);
  EXPECT_EQ(crashed["attrs"]["release"], "app@1.0.8");
  EXPECT_EQ(attachment.headers["attachment_type"], "event.minidump");
  const std::string filename = attachment.headers["filename"];
  EXPECT_TRUE(filename.size() == 40 && filename.substr(36) == ".dmp" && is_uuid_v4(filename.substr(0, 36))) << filename;

  const ParsedDump dump = DumpReader(attachment.payload).parse();
  EXPECT_EQ(dump.version, 0xa793u);
  for (std::uint32_t stream : {3u, 4u, 5u, 6u, 7u}) EXPECT_TRUE(dump.streams.count(stream)) << stream;
  EXPECT_EQ(dump.architecture, 9);
  EXPECT_EQ(dump.platform_id, 0x8201u);
  ASSERT_TRUE(dump.exception);
  EXPECT_EQ(dump.exception->tid, static_cast<std::uint32_t>(info.tid));
  EXPECT_EQ(dump.exception->code, static_cast<std::uint32_t>(c.signal));
  if (std::string_view(c.mode) == "segv") {
    EXPECT_EQ(dump.exception->address, 0x10u);
  }
  const DumpContext& context = dump.exception->context;
  EXPECT_EQ(context.flags & reporting::minidump::CONTEXT_AMD64, reporting::minidump::CONTEXT_AMD64);
  bool rip_in_a_module = false;
  for (const auto& module : dump.modules) {
    rip_in_a_module = rip_in_a_module || (context.rip >= module.base && context.rip < module.base + module.size);
  }
  EXPECT_TRUE(rip_in_a_module) << std::hex << context.rip;
  bool fixture_listed = false;
  for (const auto& module : dump.modules) fixture_listed = fixture_listed || module.name == fixture_path();
  EXPECT_TRUE(fixture_listed);

  ASSERT_FALSE(dump.threads.empty());
  EXPECT_EQ(dump.threads[0].tid, static_cast<std::uint32_t>(info.tid));
  EXPECT_EQ(dump.threads[0].context.rip, context.rip);
  if (ptrace_permitted()) {
    const auto& crashed = dump.threads[0];
    EXPECT_GT(crashed.stack_size, 0u);
    // After a stack overflow the stack pointer sits in the guard page just below the frames.
    const std::uint64_t slack = std::string_view(c.mode) == "overflow" ? 64 * 1024 : 0;
    EXPECT_GE(context.rsp + slack, crashed.stack_start);
    EXPECT_LT(context.rsp, crashed.stack_start + crashed.stack_size);
    bool main_thread_listed = false;
    for (const auto& thread : dump.threads) main_thread_listed = main_thread_listed || thread.tid == static_cast<std::uint32_t>(info.pid);
    EXPECT_TRUE(main_thread_listed);
  }

  const auto crashes = temp.path() / "Crashes";
  EXPECT_TRUE(std::filesystem::is_directory(crashes));
  EXPECT_TRUE(std::filesystem::is_empty(crashes)) << "the dump is removed once it has been sent";
  EXPECT_EQ(std::filesystem::status(crashes).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
  for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
    EXPECT_EQ(entry.path().filename().native().rfind("vellumark-", 0), std::string::npos) << "channel folder left behind";
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, CrashReport,
                         ::testing::Values(CrashCase{"segv", SIGSEGV, "at 0x10"}, CrashCase{"abort", SIGABRT, "Abort"},
                                           CrashCase{"throw", SIGABRT, "uncaught exception: fixture failure"},
                                           CrashCase{"overflow", SIGSEGV, "Segmentation fault"}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST(CrashWatcher, NormalRunSendsNoCrashAndTheWatcherEndsAfterTheStaleTimeout) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  Collector collector;
  ShortTempDir temp;
  const auto info_path = temp.path() / "info";
  const pid_t fixture = spawn({fixture_path(), "exit"}, {{"TMPDIR", temp.path().native()},
                                                          {"VELLUMARK_ERROR_REPORT_DSN", collector.dsn()},
                                                          {"CRASH_FIXTURE_INFO", info_path.native()}});
  auto status = wait_exit(fixture, 30s);
  ASSERT_TRUE(status && WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  const auto exited = std::chrono::steady_clock::now();
  const FixtureInfo info = read_info(info_path);
  auto watcher_status = wait_exit(info.watcher, 30s);
  ASSERT_TRUE(watcher_status);
  EXPECT_TRUE(WIFEXITED(*watcher_status) && WEXITSTATUS(*watcher_status) == 0);
  EXPECT_GT(std::chrono::steady_clock::now() - exited, 2s) << "the watcher waits for the pings to stop";
  EXPECT_TRUE(event_envelopes(collector).empty());
  ASSERT_GE(collector.requests().size(), 1u);
  auto session = reporting::parse_envelope(collector.requests()[0].body).value();
  EXPECT_EQ(session.items.at(0).headers["type"], "session");
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "Crashes") && !std::filesystem::is_empty(temp.path() / "Crashes"));
}

TEST(CrashWatcher, AloneItExitsZeroAfterAboutFiveSeconds) {
  ShortTempDir temp;
  const auto folder = temp.path() / "channel";
  std::filesystem::create_directory(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  const auto socket = folder / "temp-socket-0123456789abcdef0123456789abcdef";
  const auto start = std::chrono::steady_clock::now();
  const pid_t watcher = spawn({fixture_path(), "--crash-reporter-server=" + socket.native()},
                              {{"TMPDIR", temp.path().native()}, {"VELLUMARK_ERROR_REPORT_DSN", ""}});
  auto status = wait_exit(watcher, 30s);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_GE(elapsed, 4500ms);
  EXPECT_LT(elapsed, 20s);
  EXPECT_FALSE(std::filesystem::exists(folder)) << "the socket and its folder are removed";
}

// Another process of the same user reaches the channel; the watcher must neither stay alive for
// it nor send anything it asks for, and ends at the stale time-out as if alone.
class CrashWatcherIntruder : public ::testing::TestWithParam<const char*> {};

TEST_P(CrashWatcherIntruder, IsRefusedAndTheWatcherEndsOnTime) {
  Collector collector;
  ShortTempDir temp;
  const auto folder = temp.path() / "channel";
  std::filesystem::create_directory(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  const auto socket = folder / "temp-socket-0123456789abcdef0123456789abcdef";
  const auto start = std::chrono::steady_clock::now();
  const pid_t watcher = spawn({fixture_path(), "--crash-reporter-server=" + socket.native()},
                              {{"TMPDIR", temp.path().native()}, {"VELLUMARK_ERROR_REPORT_DSN", collector.dsn()}});
  ASSERT_GT(watcher, 0);
  // A sibling, not the watcher's parent: it pings for twelve seconds.
  const pid_t intruder = spawn({fixture_path(), GetParam(), socket.native()}, {});
  ASSERT_GT(intruder, 0);
  auto status = wait_exit(watcher, 30s);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto intruder_status = wait_exit(intruder, 30s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_GE(elapsed, 4500ms);
  EXPECT_LT(elapsed, 10s) << "the intruder's pings kept the watcher alive";
  ASSERT_TRUE(intruder_status && WIFEXITED(*intruder_status));
  EXPECT_EQ(WEXITSTATUS(*intruder_status), 0) << "the intruder never reached the channel";
  EXPECT_TRUE(event_envelopes(collector).empty()) << "the watcher sent an event for another process";
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "Crashes") && !std::filesystem::is_empty(temp.path() / "Crashes"));
}

INSTANTIATE_TEST_SUITE_P(Requests, CrashWatcherIntruder, ::testing::Values("intrude-ping", "intrude-dump"),
                         [](const auto& info) { return std::string(info.param).substr(8); });

}  // namespace
}  // namespace vellumark::testing
