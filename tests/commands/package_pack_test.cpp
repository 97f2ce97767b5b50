// The package_pack command: its output file, its answer, its standard-error lines, its arguments.
#include "src/commands/package_pack.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/base/fd.hpp"
#include "tests/zip_utils/archive_reading.hpp"

namespace vellumark {
namespace {

namespace fs = std::filesystem;
using testing_support::ArchiveEntry;
using testing_support::entry_names;
using testing_support::quoted;
using testing_support::read_checked;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::TempDir;
using testing_support::write_file;

// The outcome of one in-process run. `failure` holds the error message of the returned Status and
// stays empty on success, while `stderr_text` holds whatever the command printed, so a test can
// check the two apart.
struct PackRun {
  bool answer;
  std::string stderr_text;
  std::string failure;
};

PackRun run_pack(const PackagePackArgs& args, PackOptions options = PackOptions{2, {}}) {
  ::testing::internal::CaptureStderr();
  // Capturing has to start before this call and end after it. The message is read only when the
  // status is a failure, because a successful one has no error to give.
  const Status packed = package_pack(args, options);
  return PackRun{packed.ok(), ::testing::internal::GetCapturedStderr(), packed ? "" : packed.error().message};
}

// Everything in `folder`, by name, so a test can tell that nothing was left behind.
std::vector<std::string> listing(const fs::path& folder) {
  // Hidden names are listed too, which is how a leftover temporary archive would show up.
  // Subfolders appear as one name and are not entered. The iteration order of a folder is
  // unspecified, so the names are sorted to compare with literal lists.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Both optional arguments stay unset. The tree is passed on as spelt, so a trailing slash reaches
// the command.
PackagePackArgs args_for(const fs::path& tree, const fs::path& output) {
  return PackagePackArgs{tree.string(), output.string(), std::nullopt, std::nullopt};
}

// Two files under three folders. With an entry for each folder, that makes the five entries that
// later tests count: Content, Content/skin_pack, its manifest, Store Art and its thumbnail.
// Changing this tree means changing those counts.
void make_small_tree(const fs::path& tree) {
  write_file(tree / "Content/skin_pack/manifest.json", "{}");
  write_file(tree / "Store Art/thumbnail.jpg", "jpg");
}

TEST(PackagePack, AnExistingFolderAtTheOutputPathCannotBeOpened) {
  TempDir dir;
  make_small_tree(dir / "tree");
  fs::create_directories(dir / "out.zip");
  const PackRun run = run_pack(args_for(dir / "tree", dir / "out.zip"));
  EXPECT_FALSE(run.answer);
  // Comparing the whole text also shows that nothing else was printed.
  EXPECT_EQ(run.stderr_text, "Error opening existing zip file\n");
  EXPECT_TRUE(fs::is_directory(dir / "out.zip"));
}

TEST(PackagePack, ANamedPipeAtTheOutputIsRefusedWithItsReasonAndStays) {
  TempDir dir;
  make_small_tree(dir / "tree");
  fs::create_directories(dir / "packages");
  const fs::path pipe = dir / "packages/out.zip";
  // Opening a pipe that has no reader can block, so a command that simply opened its output could
  // hang here instead of failing.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const PackRun run = run_pack(args_for(dir / "tree", pipe));
  EXPECT_FALSE(run.answer);
  // The precise reason travels in the returned status, while standard error carries only the
  // general line checked next.
  EXPECT_NE(run.failure.find("a named pipe, not a regular file"), std::string::npos) << run.failure;
  EXPECT_EQ(run.stderr_text, "Error opening existing zip file\n");
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(listing(dir / "packages"), std::vector<std::string>{"out.zip"});
}

TEST(PackagePack, ANewArchiveTakesTheModeTheUmaskGives) {
  TempDir dir;
  make_small_tree(dir / "tree");
  // Each mask gets an output name of its own (out-27.zip and out-2.zip), so both runs create a new
  // file and neither replaces an existing one.
  for (const mode_t mask : {mode_t{027}, mode_t{002}}) {
    // The umask belongs to the whole process. It is put back straight after the run, before any
    // assertion can leave the test early and pass the changed mask on to later tests.
    const mode_t earlier = ::umask(mask);
    const fs::path output = dir / fmt::format("out-{:o}.zip", mask);
    const PackRun run = run_pack(args_for(dir / "tree", output));
    ::umask(earlier);
    ASSERT_TRUE(run.answer) << run.failure;
    struct stat info {};
    ASSERT_EQ(::stat(output.c_str(), &info), 0);
    // Mask 027 gives 0640 and mask 002 gives 0664. An archive that kept the 0600 of a private
    // temporary file would fail for both.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << output;
  }
}

TEST(PackagePack, AnOutputNameNearTheLongestAFolderTakesIsWritten) {
  TempDir dir;
  make_small_tree(dir / "tree");
  fs::create_directories(dir / "packages");
  // 250 bytes with two-byte characters in it, so the hidden name is cut between characters.
  std::string name;
  while (name.size() < 244) name += "\xc3\xa9";
  // 122 two-byte characters make 244 bytes, and the six of "ab.zip" bring the name to 250. A
  // leading dot and a seven-byte suffix would make 258, more than the 255 bytes a folder entry
  // commonly takes, so the temporary's name has to be shortened while the final name stays whole.
  name = name.substr(0, 244) + "ab.zip";
  ASSERT_EQ(name.size(), 250u);
  const PackRun run = run_pack(args_for(dir / "tree", dir / "packages" / name));
  ASSERT_TRUE(run.answer) << run.failure;
  EXPECT_EQ(listing(dir / "packages"), std::vector<std::string>{name});
  // The reader puts files of its own beside the archive, under longer names.
  fs::copy_file(dir / "packages" / name, dir / "copy.zip");
  EXPECT_TRUE(read_checked(dir / "copy.zip"));
}

TEST(PackagePack, AnOutputThatCannotBeCreated) {
  TempDir dir;
  make_small_tree(dir / "tree");
  const PackRun run = run_pack(args_for(dir / "tree", dir / "no-such-folder/out.zip"));
  EXPECT_FALSE(run.answer);
  // A missing parent folder gets a different line from an output that exists but cannot be used.
  // The command does not create the parent either, as the next check shows.
  EXPECT_EQ(run.stderr_text, "Error creating zip file\n");
  EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

TEST(PackagePack, AnEmptyFolderGivesTheEndRecordAlone) {
  TempDir dir;
  fs::create_directories(dir / "tree");
  const PackRun run = run_pack(args_for(dir / "tree", dir / "out.zip"));
  EXPECT_TRUE(run.answer);
  EXPECT_EQ(run.stderr_text, "");
  // The end-of-directory record of a ZIP file takes 22 bytes when it has no comment, and with no
  // entries nothing comes before it.
  EXPECT_EQ(fs::file_size(dir / "out.zip"), 22u);
  ASSERT_TRUE(read_checked(dir / "out.zip"));
}

TEST(PackagePack, AFailedRunKeepsTheEarlierArchiveAndLeavesNothingBehind) {
  TempDir dir;
  fs::create_directories(dir / "packages");
  const std::string earlier(5000, 'o');
  write_file(dir / "packages/out.zip", earlier);
  // The source folder does not exist, so the run fails while a good archive already sits at the
  // output path.
  const PackRun run = run_pack(args_for(dir / "missing", dir / "packages/out.zip"));
  EXPECT_FALSE(run.answer);
  EXPECT_NE(run.failure.find("missing"), std::string::npos) << run.failure;
  // The message in the status also appears within the printed text, so a caller and someone
  // reading the terminal learn the same cause.
  EXPECT_NE(run.stderr_text.find(run.failure), std::string::npos) << run.stderr_text;
  EXPECT_EQ(read_file(dir / "packages/out.zip"), earlier);
  EXPECT_EQ(listing(dir / "packages"), std::vector<std::string>{"out.zip"});
}

TEST(PackagePack, ARunRemovesTheTemporaryArchivesThatKilledRunsLeftForItsOutputAndNothingElse) {
  TempDir dir;
  make_small_tree(dir / "tree");
  const fs::path packages = dir / "packages";
  // Leftovers have the shape dot, output name, dot, six letters or digits. These two match it for
  // out.zip and must go.
  for (const char* left : {".out.zip.Ab12Cd", ".out.zip.x9Y8z7"}) write_file(packages / left, std::string(3000, 'p'));
  // Near misses that must stay: another output's temporary, a folder and a link whose names fit
  // the shape exactly, suffixes of five and seven characters, and a name without the leading dot.
  const std::vector<std::string> kept{".other.zip.Ab12Cd", ".out.zip.Dir123", ".out.zip.Lnk123",
                                      ".out.zip.short",    ".out.zip.toolong", "out.zip.Ab12Cd"};
  for (const std::string& name : kept) {
    // The link's target comes first in `kept`, so it already exists when the link is made. Both
    // the link and its target have to survive, which rules out deleting either of them through the
    // matching name.
    if (name == ".out.zip.Dir123") fs::create_directory(packages / name);
    else if (name == ".out.zip.Lnk123") fs::create_symlink(packages / ".other.zip.Ab12Cd", packages / name);
    else write_file(packages / name, "keep");
  }
  const PackRun run = run_pack(args_for(dir / "tree", packages / "out.zip"));
  ASSERT_TRUE(run.answer) << run.failure;
  // Everything in `kept` plus the new archive, sorted as listing() sorts. The two leftovers are
  // absent, so the comparison fails if either one survives.
  std::vector<std::string> expected = kept;
  expected.push_back("out.zip");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing(packages), expected);
}

// The hidden name keeps as much of a long output name as a folder entry takes, cut between two
// characters: a run finds what an earlier run killed while writing left under that name.
TEST(PackagePack, ARunRemovesTheTemporaryOfALongNameCutBetweenCharacters) {
  TempDir dir;
  make_small_tree(dir / "tree");
  // 124 two-byte characters and ".zip" make 252 bytes, which still fits in a folder entry. The cut
  // at 246 bytes keeps 123 whole characters; with the dot and the seven-byte suffix the planted
  // name comes to 254 bytes.
  std::string name;
  while (name.size() < 248) name += "\xc3\xa9";
  name += ".zip";
  // Of the 247 bytes the hidden name has room for, the last one would split a character.
  const std::string left = "." + name.substr(0, 246) + ".Ab12Cd";
  const fs::path packages = dir / "packages";
  write_file(packages / left, std::string(3000, 'p'));
  const PackRun run = run_pack(args_for(dir / "tree", packages / name));
  ASSERT_TRUE(run.answer) << run.failure;
  EXPECT_EQ(listing(packages), std::vector<std::string>{name});
}

TEST(PackagePack, AFailedFirstRunCreatesNoArchive) {
  TempDir dir;
  fs::create_directories(dir / "packages");
  // With no earlier archive to keep, a failed run must leave the folder empty: neither a partial
  // output nor a temporary.
  EXPECT_FALSE(run_pack(args_for(dir / "missing", dir / "packages/out.zip")).answer);
  EXPECT_TRUE(listing(dir / "packages").empty());
}

// A disk that fills up while the archive is written: the earlier archive must survive whole.
TEST(PackagePack, AFullDiskKeepsTheEarlierArchiveByteForByte) {
  TempDir dir;
  // The fixed seed gives the same 3 MiB on every run. Noise barely compresses, so the archive
  // stays large and needs more than one write; a small archive might fit into the first write,
  // which is let through, and the run would then succeed.
  std::mt19937 noise(7);
  std::string incompressible(3 << 20, '\0');
  for (char& byte : incompressible) byte = static_cast<char>(noise());
  write_file(dir / "tree/Content/world_template/db/big.ldb", incompressible);
  write_file(dir / "tree/Content/world_template/level.dat", "level");
  fs::create_directories(dir / "packages");
  const std::string earlier = "an earlier archive the creator handed in";
  write_file(dir / "packages/out.zip", earlier);
  // A static can be used in the lambda below without a capture, and being atomic it counts
  // correctly if several threads write. It is reset because it keeps its value when the test is
  // repeated in one process.
  static std::atomic<int> writes{0};
  writes = 0;
  // Starts as a copy of the current calls, so only pwrite behaves differently.
  FdSyscalls full = fd_syscalls();
  full.pwrite = [](int fd, const void* data, std::size_t size, off_t offset) -> ssize_t {
    // The first write of the archive goes through; the disk is full for every one after it.
    if (writes++ == 0) return ::pwrite(fd, data, size, offset);
    errno = ENOSPC;
    return -1;
  };
  PackRun run;
  {
    // The inner block ends the replacement before the checks below read any files; `run` is
    // declared outside it so that the result outlives it.
    ScopedFdSyscalls scoped(full);
    run = run_pack(args_for(dir / "tree", dir / "packages/out.zip"), PackOptions{0, {}});
  }
  EXPECT_FALSE(run.answer);
  // The system's text for ENOSPC must reach the caller, not just the news that writing failed.
  EXPECT_NE(run.failure.find(system_error_text(ENOSPC)), std::string::npos) << run.failure;
  EXPECT_EQ(read_file(dir / "packages/out.zip"), earlier);
  EXPECT_EQ(listing(dir / "packages"), std::vector<std::string>{"out.zip"});
}

TEST(PackagePack, ALongerExistingOutputHoldsExactlyTheNewArchive) {
  TempDir dir;
  make_small_tree(dir / "tree");
  // 1 MiB of one letter is far longer than the new archive, so writing over it without cutting the
  // file would leave a tail of z behind.
  write_file(dir / "out.zip", std::string(1 << 20, 'z'));
  ASSERT_TRUE(run_pack(args_for(dir / "tree", dir / "out.zip")).answer);
  const std::string bytes = read_file(dir / "out.zip");
  // Without this check, the subtraction below would wrap around for a file shorter than the end
  // record.
  ASSERT_GE(bytes.size(), 22u);
  // The file ends with the end record, whose directory ends right before it.
  const std::string end = bytes.substr(bytes.size() - 22);
  EXPECT_EQ(end.substr(0, 4), std::string("PK\x05\x06", 4));
  // Reads a little-endian 32-bit number. The cast to unsigned char matters where char is signed: a
  // byte of 0x80 would otherwise widen to 0xFFFFFF80 and spoil the higher bytes.
  auto field32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(end[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(end[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(end[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(end[at + 3])) << 24;
  };
  // Offset 12 holds the size of the central directory and offset 16 its start. Start, size and the
  // 22 bytes of the end record must add up to the file's length, which leaves no room for stray
  // bytes between or after them. The sum is taken in 64 bits so it cannot wrap.
  EXPECT_EQ(std::uint64_t{field32(12)} + field32(16) + 22, bytes.size());
  EXPECT_EQ(bytes.find(std::string(64, 'z')), std::string::npos);
  const auto entries = read_checked(dir / "out.zip");
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 5u);
}

TEST(PackagePack, ATrailingSeparatorMakesNoDifference) {
  TempDir dir;
  make_small_tree(dir / "tree");
  ASSERT_TRUE(run_pack(args_for(dir.path().string() + "/tree/", dir / "a.zip")).answer);
  ASSERT_TRUE(run_pack(args_for(dir / "tree", dir / "b.zip")).answer);
  const auto a = read_checked(dir / "a.zip");
  const auto b = read_checked(dir / "b.zip");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(entry_names(*a), entry_names(*b));
  // For "Content/" the first slash is at 7, the last of its 8 characters. "tree/Content/" would
  // have its first slash at 4 and fail, so the packed folder's own name must not lead the entries.
  EXPECT_EQ(entry_names(*a).front().find('/'), entry_names(*a).front().size() - 1);  // no leading folder
}

TEST(PackagePack, EveryEntryCarriesTheOneUtcTimeOfTheRun) {
  TempDir dir;
  make_small_tree(dir / "tree");
  const auto before = std::chrono::system_clock::now();
  ASSERT_TRUE(run_pack(args_for(dir / "tree", dir / "out.zip")).answer);
  const auto after = std::chrono::system_clock::now();
  const auto entries = read_checked(dir / "out.zip");
  ASSERT_TRUE(entries);
  ASSERT_FALSE(entries->empty());
  using namespace std::chrono;
  const auto& t = entries->front().date_time;
  // Reading the stored fields as UTC makes the window below fail for a local time in a zone away
  // from UTC.
  const sys_seconds stamp =
      sys_days{year{t[0]} / month{static_cast<unsigned>(t[1])} / day{static_cast<unsigned>(t[2])}} + hours{t[3]} +
      minutes{t[4]} + seconds{t[5]};
  // ZIP times count in steps of two seconds, so a stamp may lie slightly before the run. A start
  // at 10:00:05.7 may be stored as 10:00:04; the bound is 10:00:03.
  EXPECT_GE(stamp, floor<seconds>(before) - seconds{2});
  EXPECT_LE(stamp, after);
  for (const ArchiveEntry& entry : *entries) EXPECT_EQ(entry.date_time, t) << entry.name;
}

struct InsideCase {
  // Becomes the end of the generated test's name, so it may hold only letters, digits and
  // underscores.
  const char* name;
  const char* output;  // below the test's folder; "link" leads to tree/Content
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const InsideCase& c, std::ostream* out) { *out << c.name; }

class OutputInsideTheTree : public ::testing::TestWithParam<InsideCase> {};

// The next run would pack the archive into the package, so it is never written there, however
// the path is spelt.
TEST_P(OutputInsideTheTree, IsRefusedAndNothingIsWritten) {
  TempDir dir;
  make_small_tree(dir / "tree");
  fs::create_directory_symlink(dir / "tree/Content", dir / "link");
  const PackRun run = run_pack(args_for(dir / "tree", dir / GetParam().output));
  EXPECT_FALSE(run.answer);
  EXPECT_NE(run.failure.find("inside the folder it packs"), std::string::npos) << run.failure;
  // Checks the folder the paths really lead to, so neither the archive nor a hidden temporary was
  // put there.
  EXPECT_EQ(listing(dir / "tree/Content"), std::vector<std::string>{"skin_pack"});
  EXPECT_EQ(listing(dir / "tree"), (std::vector<std::string>{"Content", "Store Art"}));
}

// In the last case the system follows `link` first, so ".." leads to tree and the path ends in
// tree/Content. Shortening the text alone would drop "link/.." and give a Content folder beside
// the tree, and the output would wrongly pass as outside.
INSTANTIATE_TEST_SUITE_P(Paths, OutputInsideTheTree,
                         ::testing::Values(InsideCase{"InTheTree", "tree/Content/out.zip"},
                                           InsideCase{"ThroughALinkedFolder", "link/out.zip"},
                                           InsideCase{"WithDotDot", "link/../Content/out.zip"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PackagePack, AnOutputBesideALinkIntoTheTreeIsWritten) {
  TempDir dir;
  make_small_tree(dir / "tree");
  fs::create_directory_symlink(dir / "tree/Content", dir / "link");
  // The name begins like the link's but is a separate file beside the tree, so comparing the paths
  // as plain text prefixes would wrongly refuse it.
  ASSERT_TRUE(run_pack(args_for(dir / "tree", dir / "link.zip")).answer);
  ASSERT_TRUE(read_checked(dir / "link.zip"));
}

TEST(PackagePack, AFileTooLargeForTheClassicRecordsFailsTheRun) {
  TempDir dir;
  fs::create_directories(dir / "tree");
  // Sparse: nothing is read, the size alone is over the limit.
  const int fd = ::open((dir / "tree/huge.bin").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // 4294967296 is 2 to the 32nd, one more than the largest size a 32-bit field can hold.
  ASSERT_EQ(::ftruncate(fd, off_t{4294967296}), 0);
  ::close(fd);
  const PackRun run = run_pack(args_for(dir / "tree", dir / "out.zip"));
  EXPECT_FALSE(run.answer);
  EXPECT_NE(run.stderr_text.find("huge.bin holds 4294967296 bytes"), std::string::npos) << run.stderr_text;
  // One line break means one message: the failure is not reported a second time in other words.
  EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1);
  EXPECT_FALSE(fs::exists(dir / "out.zip"));
}

std::string invoke_path() {
  const char* bin = std::getenv("VELLUMARK_BIN_DIR");
  // Without the variable the bare name is used, which leaves finding the program to the search
  // path.
  return bin == nullptr ? std::string("invoke") : std::string(bin) + "/invoke";
}

struct InvokeCase {
  const char* name;
  // JSON text that goes between single quotes on a command line, so it must not contain a single
  // quote itself. The first "OUT" in it is replaced by a path in the test's own folder.
  std::string args;
  std::string expected_error;
};

void PrintTo(const InvokeCase& c, std::ostream* out) { *out << c.name; }

class PackagePackArguments : public ::testing::TestWithParam<InvokeCase> {};

TEST_P(PackagePackArguments, AreRejectedBeforeAnythingIsOpened) {
  TempDir dir;
  std::string args = GetParam().args;
  const std::string marker = "OUT";
  if (auto at = args.find(marker); at != std::string::npos) args.replace(at, marker.size(), (dir / "out.zip").string());
  // Standard error is merged into the output, so the comparison below covers everything the
  // program prints on either stream.
  const auto result = run_command(invoke_path() + " package_pack '" + args + "' 2>&1");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, GetParam().expected_error + "\n");
  EXPECT_FALSE(fs::exists(dir / "out.zip"));
}

// MissingBoth shows that `path` is checked before `finalFilePath`. The last two cases differ in
// where the wrong type sits: in place of the whole list, or in one item of it.
INSTANTIATE_TEST_SUITE_P(
    Invoke, PackagePackArguments,
    ::testing::Values(
        InvokeCase{"MissingPath", R"({"finalFilePath":"OUT"})",
                   "invalid args `path` for command `package_pack`: command package_pack missing required key path"},
        InvokeCase{"MissingBoth", R"({})",
                   "invalid args `path` for command `package_pack`: command package_pack missing required key path"},
        InvokeCase{"MissingOutput", R"({"path":"."})",
                   "invalid args `finalFilePath` for command `package_pack`: command package_pack missing required "
                   "key finalFilePath"},
        InvokeCase{"PathNotText", R"({"path":5,"finalFilePath":"OUT"})",
                   "invalid args `path` for command `package_pack`: invalid type: integer `5`, expected a string"},
        InvokeCase{"ExcludedFoldersNotAList", R"({"path":".","finalFilePath":"OUT","excludedFolders":"db"})",
                   "invalid args `excludedFolders` for command `package_pack`: invalid type: string \"db\", expected "
                   "a sequence"},
        InvokeCase{"ExcludedFilesItemNotText", R"({"path":".","finalFilePath":"OUT","excludedFiles":[true]})",
                   "invalid args `excludedFiles` for command `package_pack`: invalid type: boolean `true`, expected "
                   "a string"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PackagePackInvoke, AnswersTrueWithNullListsGivenAsNull) {
  TempDir dir;
  make_small_tree(dir / "tree");
  // The path ends in a slash, and both lists are given as null, which must count the same as
  // leaving them out.
  const std::string args = R"({"path":")" + (dir / "tree").string() + R"(/","finalFilePath":")" +
                           (dir / "out.zip").string() + R"(","excludedFolders":null,"excludedFiles":null})";
  const auto result = run_command(invoke_path() + " package_pack '" + args + "'");
  EXPECT_EQ(result.status, 0);
  // Takes only the last line, so earlier output does not matter. Searching from size - 2 skips the
  // final line break; when "true\n" is all there is, nothing is found and npos + 1 wraps to 0,
  // which keeps the whole text.
  EXPECT_EQ(result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1), "true\n");
  const auto entries = read_checked(dir / "out.zip");
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 5u);
}

}  // namespace
}  // namespace vellumark
