// copy_folder_command through the real command table and tools/invoke: arguments, answers,
// the standard-error line and the log lines.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/copy_utils/copy_fixture.hpp"

#include <gtest/gtest.h>

#include "platform/base/json.hpp"

// Runs the invoke program as a child process for copy_folder_command and checks its exit code,
// both output streams and the files it leaves. Each test lays out a source tree in a temporary
// folder, passes the arguments as JSON text and reads the target back. Rejected arguments end with
// exit code 1 and the error on standard error, while a copy that cannot be done still exits with 0
// and answers false as the last line of standard output. environ is declared here so that the
// child can be given this process's environment.
extern char** environ;

namespace vellumark {
namespace {

namespace fs = std::filesystem;

using testing_support::TempDir;

// A file that cannot be opened reads as empty text, so a comparison with non-empty content also
// proves that the file exists.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The parent folders come first because an ofstream does not create them. The stream is a
// temporary that closes at the end of its statement, so the content is on disk before a child
// process looks for it.
void write_text(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

struct InvokeOutcome {
  // The value -1 stands for a child that did not end by itself, since a real exit code lies
  // between 0 and 255.
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Starts the program without a shell, so the JSON needs no quoting. Both streams go to files that
// are read after the child has ended; this way a large output cannot fill a pipe and stall the
// child. Throws when the variable for the program's folder is unset or the start fails, which
// GoogleTest reports as a failed test.
InvokeOutcome invoke(const std::string& json) {
  const char* bin_dir = std::getenv("VELLUMARK_BIN_DIR");
  if (bin_dir == nullptr) throw std::runtime_error("VELLUMARK_BIN_DIR is not set");
  // A folder of its own keeps the captured streams out of the trees the test inspects.
  TempDir streams;
  const std::string out_path = streams.str("stdout");
  const std::string err_path = streams.str("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string program = (fs::path(bin_dir) / "invoke").string();
  std::vector<std::string> words{program, "copy_folder_command", json};
  // The pointers lead into the strings of words, so words must stay alive and unchanged until the
  // spawn call returns. The closing null pointer marks the end of the list.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  // Released before the result is checked, so the failure path below does not leak it.
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself and 0 on success; it does not report through
  // errno.
  if (spawned != 0) throw std::runtime_error("cannot start " + program);
  int status = 0;
  // Waiting also guarantees that both stream files are complete before they are read.
  waitpid(pid, &status, 0);
  InvokeOutcome outcome;
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = read_text(out_path);
  outcome.err = read_text(err_path);
  return outcome;
}

// The program may print log lines ahead of its answer. Trailing newlines go first, then the text
// after the last remaining one is kept: "[WARN] x\nfalse\n" gives "false". Text with a single line
// comes back whole, and empty text stays empty.
std::string last_line(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
  const std::size_t start = trimmed.find_last_of('\n');
  return start == std::string::npos ? trimmed : trimmed.substr(start + 1);
}

struct ArgumentCase {
  const char* label;
  const char* args;
  const char* error;
};

void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.label; }

class CopyFolderArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(CopyFolderArguments, AreRejectedNamingTheFirstBadKey) {
  const InvokeOutcome outcome = invoke(GetParam().args);
  EXPECT_EQ(outcome.exit_code, 1);
  // Compared whole, so a second error line or any log text on this stream would fail the case.
  EXPECT_EQ(outcome.err, std::string(GetParam().error) + "\n");
}

// The order in which keys are read shows where two are bad: with bpFolderName as [] and
// rpFolderName as 1, only bpFolderName is named. A list key is checked as a sequence first and
// then item by item, so "x/" fails for not being a sequence and ["R",2] fails on the 2.
INSTANTIATE_TEST_SUITE_P(
    Keys, CopyFolderArguments,
    ::testing::Values(
        ArgumentCase{"NoKeys", R"({})",
                     "invalid args `sourcePath` for command `copy_folder_command`: command copy_folder_command "
                     "missing required key sourcePath"},
        ArgumentCase{"TargetMissing", R"({"sourcePath":"a"})",
                     "invalid args `targetPath` for command `copy_folder_command`: command copy_folder_command "
                     "missing required key targetPath"},
        ArgumentCase{"SourceNotText", R"({"sourcePath":5,"targetPath":"b"})",
                     "invalid args `sourcePath` for command `copy_folder_command`: invalid type: integer `5`, "
                     "expected a string"},
        ArgumentCase{"PrefixNotText", R"({"sourcePath":"a","targetPath":"b","pathToReplace":true})",
                     "invalid args `pathToReplace` for command `copy_folder_command`: invalid type: boolean "
                     "`true`, expected a string"},
        ArgumentCase{"BehaviorPackNameBeforeResourcePackName",
                     R"({"sourcePath":"a","targetPath":"b","bpFolderName":[],"rpFolderName":1})",
                     "invalid args `bpFolderName` for command `copy_folder_command`: invalid type: sequence, "
                     "expected a string"},
        ArgumentCase{"FolderListNotTexts", R"({"sourcePath":"a","targetPath":"b","rpFolderNames":["R",2]})",
                     "invalid args `rpFolderNames` for command `copy_folder_command`: invalid type: integer `2`, "
                     "expected a string"},
        ArgumentCase{"ExcludedPathsNotTexts", R"({"sourcePath":"a","targetPath":"b","excludedPaths":"x/"})",
                     "invalid args `excludedPaths` for command `copy_folder_command`: invalid type: string "
                     "\"x/\", expected a sequence"},
        ArgumentCase{"ResourcePackNameNotText", R"({"sourcePath":"a","targetPath":"b","rpFolderName":{}})",
                     "invalid args `rpFolderName` for command `copy_folder_command`: invalid type: map, expected "
                     "a string"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CopyFolderCommand, CopiesWithNullOptionalsAndAnswersTrue) {
  TempDir dir;
  write_text(dir.str("src/MyRP/textures/a.png"), "png");
  // An archive at the top of the source, which must not turn up in the target.
  write_text(dir.str("src/pack.zip"), "zip");
  // Null counts as not given for the optional keys, and a key the command does not know is ignored
  // instead of rejected.
  Json args = {{"sourcePath", dir.str("src")},
               {"targetPath", dir.str("out") + "/"},
               {"pathToReplace", nullptr},
               {"bpFolderName", nullptr},
               {"rpFolderName", "MyRP"},
               {"unknownKey", 1}};
  const InvokeOutcome outcome = invoke(args.dump());
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(last_line(outcome.out), "true");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(read_text(dir.str("out/resource_packs/MyRP/textures/a.png")), "png");
  EXPECT_FALSE(fs::exists(dir.str("out/pack.zip")));
}

TEST(CopyFolderCommand, RoutesEveryListedPackFolderIntoItsKindsFolder) {
  TempDir dir;
  write_text(dir.str("src/Tools_BP/manifest.json"), "t");
  write_text(dir.str("src/Mobs_BP/entities/a.json"), "m");
  write_text(dir.str("src/Tools_RP/textures/a.png"), "r");
  write_text(dir.str("src/notes.txt"), "n");
  // Tools_BP and Tools_RP are given both as the single name and in the list. Naming a folder twice
  // must not route it twice.
  Json args = {{"sourcePath", dir.str("src")},
               {"targetPath", dir.str("out") + "/"},
               {"bpFolderName", "Tools_BP"},
               {"rpFolderName", "Tools_RP"},
               {"bpFolderNames", {"Mobs_BP", "Tools_BP"}},
               {"rpFolderNames", {"Tools_RP"}}};
  const InvokeOutcome outcome = invoke(args.dump());
  EXPECT_EQ(last_line(outcome.out), "true") << outcome.err;
  EXPECT_EQ(read_text(dir.str("out/behavior_packs/Tools_BP/manifest.json")), "t");
  EXPECT_EQ(read_text(dir.str("out/behavior_packs/Mobs_BP/entities/a.json")), "m");
  EXPECT_EQ(read_text(dir.str("out/resource_packs/Tools_RP/textures/a.png")), "r");
  EXPECT_EQ(read_text(dir.str("out/notes.txt")), "n");
  // The listed folder is moved to its new place and must not also be copied under its old name.
  EXPECT_FALSE(fs::exists(dir.str("out/Mobs_BP")));
}

// A pick holding two skin packs, of which a project takes one: the other's files go nowhere,
// whether the copy routes by pack folders or keeps names where they stand.
TEST(CopyFolderCommand, LeavesOutTheExcludedPathsWithAndWithoutRoutes) {
  // The first pass gives a route for Knights and the second gives none, since the exclusion has to
  // hold in both ways of naming the target.
  for (const bool routed : {true, false}) {
    TempDir dir;
    write_text(dir.str("src/Knights/skins.json"), "k");
    write_text(dir.str("src/Knights/knight.png"), "kp");
    write_text(dir.str("src/Knights 2/skins.json"), "k2");
    write_text(dir.str("src/Knights 2/deep/knight.png"), "k2p");
    // This name begins with "Knights 2" but not with "Knights 2/", so it shows that the slash of
    // the exclusion counts and the file is still copied.
    write_text(dir.str("src/Knights 22.txt"), "n");
    Json args = {{"sourcePath", dir.str("src")},
                 {"targetPath", dir.str("out") + "/"},
                 {"excludedPaths", {"Knights 2/"}}};
    if (routed) args["packFolders"] = Json::array({Json{{"from", "Knights"}, {"to", "Content/skin_pack"}}});
    const InvokeOutcome outcome = invoke(args.dump());
    EXPECT_EQ(last_line(outcome.out), "true") << outcome.err;
    // With the route, Knights itself is replaced by Content/skin_pack, so skins.json stands
    // directly in that folder.
    const std::string kept = routed ? "out/Content/skin_pack/" : "out/Knights/";
    EXPECT_EQ(read_text(dir.str(kept + "skins.json")), "k") << routed;
    EXPECT_EQ(read_text(dir.str(kept + "knight.png")), "kp") << routed;
    EXPECT_EQ(read_text(dir.str("out/Knights 22.txt")), "n") << routed;
    EXPECT_FALSE(fs::exists(dir.str("out/Knights 2"))) << routed;
  }
}

TEST(CopyFolderCommand, MissingSourceAnswersFalseWithOneWarning) {
  TempDir dir;
  Json args = {{"sourcePath", dir.str("absent")}, {"targetPath", dir.str("out")}};
  const InvokeOutcome outcome = invoke(args.dump());
  EXPECT_EQ(outcome.exit_code, 0);
  // The whole output is compared: exactly one warning, then the answer. Exit code 0 goes with it
  // because false is an answer here and not an error.
  EXPECT_EQ(outcome.out, "[WARN] app::copy_utils: Source path does not exist: " + dir.str("absent") + "\nfalse\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_FALSE(fs::exists(dir.str("out")));
}

TEST(CopyFolderCommand, StoppedCopyWritesOneLineToStandardErrorAndAnswersFalse) {
  TempDir dir;
  // The source exists, so the missing-source warning does not apply; the copy stops when it tries
  // to list a file as a folder.
  write_text(dir.str("not_a_folder.json"), "{}");
  Json args = {{"sourcePath", dir.str("not_a_folder.json")}, {"targetPath", dir.str("out")}};
  const InvokeOutcome outcome = invoke(args.dump());
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(last_line(outcome.out), "false");
  EXPECT_EQ(outcome.err,
            "Error copying folder: cannot list folder " + dir.str("not_a_folder.json") + ": Not a directory\n");
}

}  // namespace
}  // namespace vellumark
