// The crash reporter's parts: arguments, folders, channel paths, module lists and the dump layout.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/ucontext.h>


#include "platform/reporting/crash_channel.hpp"
#include "platform/reporting/crash_handler.hpp"
#include "platform/reporting/crash_snapshot.hpp"
#include "platform/reporting/crash_watcher.hpp"
#include "platform/reporting/minidump_writer.hpp"
#include "src/startup/crash_reporter.hpp"
#include "tests/reporting/crash_test_support.hpp"
#include "tests/reporting/minidump_reader.hpp"

namespace vellumark::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Feeds each piece hand-made input, such as argument lists, map text, a filled-in snapshot or a
// crash message, and checks the result without a real crash. Folder and channel tests work in a
// ShortTempDir and read modes and paths back from the file system. The bytes of the minidump
// writer are decoded by DumpReader and compared with the snapshot they came from. Some tests
// change environment variables, which are shared by the whole process, and put them back before an
// assertion can end the test early.
TEST(CrashWatcherArgument, TheWatcherRoleIsChosenByTheFirstArgumentWithAPath) {
  struct Case {
    std::vector<const char*> args;
    std::optional<std::string> channel;
  };
  // The value starts after the first equals sign, so "/a=b" survives whole. The name is matched as
  // a prefix, which is why "serverX" is accepted, while a single dash is not. The entry at index 0
  // is the program name and is skipped.
  const Case cases[] = {
      {{"app"}, std::nullopt},
      {{"app", "--crash-reporter-server"}, std::nullopt},
      {{"app", "--crash-reporter-server=/tmp/x/temp-socket-1"}, "/tmp/x/temp-socket-1"},
      {{"app", "--crash-reporter-server=/a=b"}, "/a=b"},
      {{"app", "--crash-reporter-serverX=/p"}, "/p"},
      {{"app", "--other", "--crash-reporter-server=/q"}, "/q"},
      {{"--crash-reporter-server=/argv0-is-not-an-argument"}, std::nullopt},
      {{"app", "-crash-reporter-server=/p"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(crash_watcher_channel(static_cast<int>(c.args.size()), c.args.data()), c.channel);
  }
}

TEST(CrashChannel, PathIsAFreshPrivateFolderAndASocketName) {
  ShortTempDir temp;
  auto path = reporting::make_crash_channel_path(temp.path());
  ASSERT_TRUE(path) << path.error().message;
  const std::string name = path->filename().native();
  // "temp-socket-" has 12 characters and is followed by 32 hexadecimal digits, 44 in all.
  EXPECT_TRUE(name.size() == 44 && name.rfind("temp-socket-", 0) == 0 && lower_hex(name.substr(12))) << name;
  EXPECT_EQ(path->parent_path().parent_path(), temp.path());
  // The mask drops the special bits such as sticky, leaving the ordinary ones to equal 0700.
  EXPECT_EQ(fs::status(path->parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(reporting::check_crash_channel_path(*path));

}

TEST(CrashChannel, ADeepTemporaryFolderStillGivesAChannelThatFits) {
  ShortTempDir temp;
  // With this 90-character name and the 44-character socket name, a path below it exceeds the 108
  // bytes Linux allows for a socket address, whatever the folder between them is called.
  const fs::path deep = temp.path() / std::string(90, 'd');
  fs::create_directory(deep);
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  // Copied into a string, because the pointer from getenv may become invalid once setenv changes
  // the variable.
  const std::optional<std::string> kept = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
  const auto use_runtime = [](const char* runtime) {
    runtime == nullptr ? unsetenv("XDG_RUNTIME_DIR") : setenv("XDG_RUNTIME_DIR", runtime, 1);
  };
  // No usable runtime folder: "/tmp".
  for (const char* runtime : {static_cast<const char*>(nullptr), "relative/runtime"}) {
    SCOPED_TRACE(runtime == nullptr ? "no runtime folder" : runtime);
    // A relative runtime folder must be treated just like an unset one.
    use_runtime(runtime);
    auto path = reporting::make_crash_channel_path(deep);
    ASSERT_TRUE(path) << path.error().message;
    EXPECT_LE(path->native().size(), reporting::MAX_SOCKET_PATH);
    EXPECT_EQ(path->parent_path().parent_path(), fs::path("/tmp"));
    EXPECT_TRUE(reporting::check_crash_channel_path(*path));
    EXPECT_TRUE(fs::is_empty(deep)) << "nothing is made where the path would not fit";
    // This folder lies in /tmp, outside the ShortTempDir, so the test has to remove it itself.
    fs::remove_all(path->parent_path());
  }
  use_runtime(temp.path().c_str());
  auto in_runtime = reporting::make_crash_channel_path(deep);
  // Restored before the assertion, since a failing ASSERT leaves the test at once and later tests
  // would see the changed variable.
  use_runtime(kept ? kept->c_str() : nullptr);
  ASSERT_TRUE(in_runtime) << in_runtime.error().message;
  EXPECT_EQ(in_runtime->parent_path().parent_path(), temp.path());
}

TEST(CrashChannel, WatcherRefusesUnsafeOrUnusableChannels) {
  ShortTempDir temp;
  const fs::path open_folder = temp.path() / "open";
  fs::create_directory(open_folder);
  // Owner all plus read for group and others makes 0744, the mode quoted in the expected message.
  fs::permissions(open_folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  const fs::path real = temp.path() / "real";
  fs::create_directory(real);
  fs::permissions(real, fs::perms::owner_all);
  // The link's target is private, so the link itself is the only reason left for a refusal.
  fs::create_directory_symlink(real, temp.path() / "link");

  const std::pair<std::string, std::string> cases[] = {
      {(temp.path() / std::string(120, 'x')).native(), "crash channel path is too long"},
      {(open_folder / "temp-socket-1").native(), "is open to other users (mode 744)"},
      {(temp.path() / "link" / "temp-socket-1").native(), "is a symbolic link"},
      {(temp.path() / "missing" / "temp-socket-1").native(), "cannot inspect the crash channel folder"},
  };
  auto client = reporting::Client::create({}).value();
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    // Each path must be refused with an error before serving begins; a call that accepted one
    // would go on to serve the channel.
    Status served = reporting::serve_crash_channel(path, *client, {});
    ASSERT_FALSE(served);
    EXPECT_NE(served.error().message.find(message), std::string::npos) << served.error().message;
  }
}

TEST(CrashFolder, IsCreatedPrivateNarrowedAndNeverFollowedThroughALink) {
  ShortTempDir temp;
  auto created = reporting::open_crash_folder(temp.path());
  ASSERT_TRUE(created) << created.error().message;
  EXPECT_EQ(fs::status(temp.path() / "Crashes").permissions() & fs::perms::all, fs::perms::owner_all);

  // Widens the folder on purpose: opening an existing one must narrow it to 0700 again.
  fs::permissions(temp.path() / "Crashes", fs::perms::all);
  ASSERT_TRUE(reporting::open_crash_folder(temp.path()));
  EXPECT_EQ(fs::status(temp.path() / "Crashes").permissions() & fs::perms::all, fs::perms::owner_all);

  ShortTempDir other;
  fs::create_directory(other.path() / "elsewhere");
  // The link leads to an ordinary folder, yet opening must fail instead of using the target.
  fs::create_directory_symlink(other.path() / "elsewhere", other.path() / "Crashes");
  auto linked = reporting::open_crash_folder(other.path());
  ASSERT_FALSE(linked);
  EXPECT_NE(linked.error().message.find("a symbolic link is refused"), std::string::npos);
}

TEST(CrashReporter, UnreachableWatcherIsGivenUpWithinTheTimeLimit) {
  ShortTempDir temp;
  ::setenv("CRASH_FIXTURE_SILENT_WATCHER", "1", 1);
  reporting::CrashReporterOptions options;
  // With the variable set above, the fixture starts in the watcher role but sleeps for 4 seconds
  // without serving. That is longer than the 3000 ms limit, so the watcher is still alive when the
  // start gives up.
  options.executable = fixture_path();
  options.temp_dir = temp.path();
  const auto start = std::chrono::steady_clock::now();
  auto reporter = reporting::start_crash_reporter(options);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ::unsetenv("CRASH_FIXTURE_SILENT_WATCHER");
  ASSERT_FALSE(reporter);
  EXPECT_NE(reporter.error().message.find("could not be reached within 3000 ms"), std::string::npos)
      << reporter.error().message;
  // The lower bound shows that the start keeps trying for the whole limit and does not fail at the
  // first refused connection; 100 ms are allowed for timing.
  EXPECT_GE(elapsed, 2900ms);
  EXPECT_LT(elapsed, 8s);

  // A program that cannot be run must give its own message, different from the one for a watcher
  // that does not answer.
  options.executable = (temp.path() / "no-such-program").native();
  auto missing = reporting::start_crash_reporter(options);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("cannot start the crash watcher"), std::string::npos)
      << missing.error().message;
}

TEST(ModuleList, OneModulePerExecutableMappedFile) {
  const std::string maps =
      "55d0c0000000-55d0c0001000 r--p 00000000 08:01 100 /opt/app/bin/app\n"
      "55d0c0001000-55d0c0005000 r-xp 00001000 08:01 100 /opt/app/bin/app\n"
      "55d0c0005000-55d0c0006000 rw-p 00005000 08:01 100 /opt/app/bin/app\n"
      "55d0c1000000-55d0c1021000 rw-p 00000000 00:00 0 [heap]\n"
      "7f0000000000-7f0000001000 r--p 00000000 08:01 200 /usr/share/locale/data.bin\n"
      "7f0000100000-7f0000180000 r-xp 00000000 08:01 300 /usr/lib/libx.so.1\n"
      "7f0000180000-7f0000181000 rw-p 00080000 08:01 300 /usr/lib/libx.so.1\n"
      "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0 [stack]\n";
  // Of the four names, only the two files with an executable mapping count. The heap and stack are
  // not files, and data.bin is mapped for reading only.
  const auto modules = reporting::modules_from_maps(maps);
  ASSERT_EQ(modules.size(), 2u);
  EXPECT_EQ(modules[0].path, "/opt/app/bin/app");
  // The base is the file's lowest mapping, not the executable one that starts 0x1000 higher.
  EXPECT_EQ(modules[0].base, 0x55d0c0000000u);
  // The size spans all mappings of the file, from its lowest start to its highest end:
  // 0x55d0c0006000 - 0x55d0c0000000 = 0x6000.
  EXPECT_EQ(modules[0].size, 0x6000u);
  EXPECT_EQ(modules[1].path, "/usr/lib/libx.so.1");
  EXPECT_EQ(modules[1].size, 0x81000u);
}

TEST(ModuleList, BuildIdOfThisExecutable) {
  // The toolchain writes a GNU build id note by default; a missing file has none.
  EXPECT_EQ(reporting::read_build_id(fixture_path()).size(), 20u);
  EXPECT_EQ(reporting::read_build_id("/no/such/file"), "");
}

TEST(MinidumpWriter, LayoutOfEveryStream) {
  reporting::ProcessSnapshot s;
  s.pid = 100;
  // Differs from the pid, so that mixing up the two ids would show in the exception record.
  s.crash_tid = 101;
  s.signal = SIGSEGV;
  s.signal_code = 1;
  s.fault_address = 0x10;
  s.os_release = "6.1.0-18-amd64";
  s.os_description = "Linux 6.1.0-18-amd64 #1 SMP";
  s.processor_count = 8;
  reporting::ThreadSnapshot crashed;
  crashed.tid = 101;
  crashed.context.rip = 0x401000;
  crashed.context.rsp = 0x7ffd00001000;
  crashed.context.rbp = 0x7ffd00001100;
  crashed.context.rax = 0xabcdef;
  // Starts 0x80 bytes below rsp, the size of the x86-64 red zone, which a function may use without
  // moving rsp.
  crashed.stack_start = 0x7ffd00000f80;
  crashed.stack = std::string(300, '\x5a');
  reporting::ThreadSnapshot other;
  other.tid = 100;
  other.context.rip = 0x402000;
  // The second thread has no stack bytes, to cover an empty stack in the output.
  s.threads = {crashed, other};
  s.modules = {{0x400000, 0x5000, "/opt/app/bin/app", std::string("\x01\x02\x03\x04", 4)},
               {0x7f0000100000, 0x81000, "/usr/lib/libx.so.1", ""}};
  // 256 bytes centred on the crashed rip: 0x401000 - 0x80 = 0x400f80.
  s.memory = {{0x400f80, std::string(256, '\x90')}};

  const std::string bytes = reporting::write_minidump(s, 1700000000);
  const ParsedDump d = DumpReader(bytes).parse();
  EXPECT_EQ(d.version, 0xa793u);
  EXPECT_EQ(d.streams.size(), 5u);
  ASSERT_EQ(d.threads.size(), 2u);
  EXPECT_EQ(d.threads[0].tid, 101u);
  EXPECT_EQ(d.threads[0].stack_start, 0x7ffd00000f80u);
  EXPECT_EQ(d.threads[0].stack_size, 300u);
  EXPECT_EQ(d.threads[0].context.rip, 0x401000u);
  EXPECT_EQ(d.threads[0].context.rsp, 0x7ffd00001000u);
  EXPECT_EQ(d.threads[0].context.rbp, 0x7ffd00001100u);
  EXPECT_EQ(d.threads[0].context.rax, 0xabcdefu);
  EXPECT_EQ(d.threads[0].context.flags, 0x0010000fu);
  EXPECT_EQ(d.threads[1].context.rip, 0x402000u);
  EXPECT_EQ(d.threads[1].stack_size, 0u);

  ASSERT_EQ(d.modules.size(), 2u);
  EXPECT_EQ(d.modules[0].name, "/opt/app/bin/app");
  EXPECT_EQ(d.modules[0].base, 0x400000u);
  EXPECT_EQ(d.modules[0].size, 0x5000u);
  // The expected record is the RSDS mark, a 16-byte id made of the 4 build id bytes padded with 12
  // zeros, a 4-byte zero, and the path with its closing NUL. The lengths are spelled out because
  // the zeros would otherwise be lost.
  const std::string expected_cv = std::string("RSDS\x01\x02\x03\x04", 8) + std::string(12, '\0') +
                                  std::string(4, '\0') + "/opt/app/bin/app" + std::string(1, '\0');
  EXPECT_EQ(d.modules[0].codeview, expected_cv);
  EXPECT_EQ(d.modules[1].name, "/usr/lib/libx.so.1");
  // A module without a build id gets no such record at all.
  EXPECT_TRUE(d.modules[1].codeview.empty());

  // Two threads and one region give three entries: the stacks come first, and the empty one still
  // takes a place, which puts the region at index 2.
  ASSERT_EQ(d.memory.size(), 3u);
  EXPECT_EQ(d.memory[0].first, 0x7ffd00000f80u);
  EXPECT_EQ(d.memory[0].second, std::string(300, '\x5a'));
  EXPECT_EQ(d.memory[2].first, 0x400f80u);
  EXPECT_EQ(d.memory[2].second, std::string(256, '\x90'));

  ASSERT_TRUE(d.exception);
  EXPECT_EQ(d.exception->tid, 101u);
  // The exception record takes its code from the signal number, its flags from the signal code,
  // and its address from the fault address, not from rip.
  EXPECT_EQ(d.exception->code, static_cast<std::uint32_t>(SIGSEGV));
  EXPECT_EQ(d.exception->flags, 1u);
  EXPECT_EQ(d.exception->address, 0x10u);
  EXPECT_EQ(d.exception->context.rip, 0x401000u);

  EXPECT_EQ(d.architecture, 9);
  EXPECT_EQ(d.platform_id, 0x8201u);
  // Taken from the start of the release text, "6.1.0-18-amd64".
  EXPECT_EQ(d.os_major, 6u);
  EXPECT_EQ(d.csd_version, "Linux 6.1.0-18-amd64 #1 SMP");
}

TEST(MinidumpWriter, CrashContextComesFromTheSignalFrame) {
  reporting::CrashMessage message;
  // Each register gets a different value, so that swapped ones would be noticed.
  message.gregs[REG_RIP] = 0x1111;
  message.gregs[REG_RSP] = 0x2222;
  message.gregs[REG_RAX] = 0x3333;
  message.gregs[REG_R15] = 0x4444;
  // Linux packs several 16-bit segment selectors into this one slot: the lowest 16 bits, 0x33, are
  // cs and the highest, 0x2b, are ss.
  message.gregs[REG_CSGSFS] = 0x002b000000000033ull;
  const auto c = reporting::context_from_crash_message(message);
  EXPECT_EQ(c.rip, 0x1111u);
  EXPECT_EQ(c.rsp, 0x2222u);
  EXPECT_EQ(c.rax, 0x3333u);
  EXPECT_EQ(c.r15, 0x4444u);
  EXPECT_EQ(c.cs, 0x33);
  EXPECT_EQ(c.ss, 0x2b);
  // Only general registers were filled in, so the context must not claim to hold floating-point
  // state.
  EXPECT_FALSE(c.has_fxsave);
}

}  // namespace
}  // namespace vellumark::testing
