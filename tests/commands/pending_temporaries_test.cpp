// The packaging run's temporary archive is recorded under the application's data while it
// exists; a run killed while it writes leaves it, and the next start removes it.
#include "src/commands/pending_temporaries.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/fd.hpp"
#include "src/commands/package_pack.hpp"
#include "tests/zip_utils/archive_reading.hpp"

namespace vellumark {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class PendingTemporaries : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "tree/Content/skin_pack/manifest.json", "{}");
    fs::create_directories(dir / "Downloads");
  }
  PackagePackArgs args() const {
    return PackagePackArgs{(dir / "tree").string(), (dir / "Downloads/pack.zip").string(), std::nullopt, std::nullopt};
  }
  fs::path records() const { return pending_temporaries_folder(dir / "data"); }

  TempDir dir;
};

TEST_F(PendingTemporaries, AFinishedOrFailedRunLeavesNoRecord) {
  PackOptions options{0, {}, records().string()};
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(package_pack(args(), options).ok());
  PackagePackArgs missing = args();
  missing.path = (dir / "missing").string();
  EXPECT_FALSE(package_pack(missing, options).ok());
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(listing(records()), std::vector<std::string>{});
  EXPECT_EQ(listing(dir / "Downloads"), std::vector<std::string>{"pack.zip"});
}

// A run killed while it writes, with its output in a folder no later run may write into again:
// the start after it removes the hidden archive, and nothing else of that folder.
TEST_F(PendingTemporaries, TheNextStartRemovesTheArchiveOfARunKilledWhileItWrote) {
  write_file(dir / "Downloads/.pack.zip.mine", "a creator's own hidden file");
  write_file(dir / "Downloads/earlier.zip", "an earlier package");
  // The walk reaches a link and asks whether it may follow it; the run is killed while it waits.
  fs::create_symlink(dir / "tree/Content/skin_pack/manifest.json", dir / "tree/Content/link.json");
  const pid_t run = fork();
  ASSERT_GE(run, 0);
  if (run == 0) {
    PackOptions options{0, [](const std::string&) {
                          pause();
                          return true;
                        },
                        records().string()};
    (void)package_pack(args(), options);
    _exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (listing(records()).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(run, SIGKILL);
  waitpid(run, nullptr, 0);
  ASSERT_EQ(listing(records()).size(), 1u);
  std::vector<std::string> left = listing(dir / "Downloads");
  ASSERT_EQ(left.size(), 3u) << "the killed run's archive is beside the creator's files";

  sweep_pending_temporaries(records());
  EXPECT_EQ(listing(dir / "Downloads"), (std::vector<std::string>{".pack.zip.mine", "earlier.zip"}));
  EXPECT_EQ(read_file(dir / "Downloads/.pack.zip.mine"), "a creator's own hidden file");
  EXPECT_EQ(listing(records()), std::vector<std::string>{});
}

// A record names a path; only the very file recorded there goes, whatever the record says.
TEST_F(PendingTemporaries, ARecordRemovesOnlyTheFileItRecorded) {
  const fs::path temporary = dir / "Downloads/.pack.zip.Ab12Cd";
  write_file(temporary, "a killed run's archive");
  {
    auto file = open_fd(temporary.c_str(), O_RDONLY);
    ASSERT_TRUE(file.ok());
    PendingTemporary recorded = PendingTemporary::record(records(), temporary.string(), file->get());
    ASSERT_TRUE(recorded.recorded());
    EXPECT_EQ(listing(records()).size(), 1u);
  }
  EXPECT_EQ(listing(records()), std::vector<std::string>{}) << "a run that ends takes its record with it";

  // Records of runs killed long ago: a file made since at the recorded name, a name that is not
  // hidden, and records that are not records at all.
  const auto record_of = [&](const fs::path& path) {
    const pid_t killed = fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
      auto file = open_fd(path.c_str(), O_RDONLY);
      PendingTemporary recorded = PendingTemporary::record(records(), path.string(), file ? file->get() : -1);
      _exit(recorded.recorded() ? 0 : 1);  // ends as a killed run does, its record left behind
    }
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  };
  record_of(temporary);
  // Made beside it first: a file made after the old one went could take its inode number.
  write_file(dir / "Downloads/since", "made since, by someone else");
  fs::rename(dir / "Downloads/since", temporary);
  write_file(dir / "Downloads/pack.zip", "the package");
  record_of(dir / "Downloads/pack.zip");
  ASSERT_EQ(listing(records()).size(), 2u);
  write_file(records() / "temporary-junk", "no line of numbers");
  write_file(records() / "temporary-half", "12 ");
  sweep_pending_temporaries(records());
  EXPECT_EQ(read_file(temporary), "made since, by someone else");
  EXPECT_EQ(read_file(dir / "Downloads/pack.zip"), "the package");
  EXPECT_EQ(listing(records()), std::vector<std::string>{});
}

}  // namespace
}  // namespace vellumark
