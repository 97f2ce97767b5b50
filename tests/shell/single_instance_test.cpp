// One running application per data folder.
#include "platform/shell/single_instance.hpp"

#include <glib.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace vellumark::shell {
namespace {

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vm-instance-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::unique_ptr<InstanceClaim> claim(const std::string& name) {
    auto claimed = claim_data_folder(root_ / name);
    EXPECT_TRUE(claimed.ok()) << (claimed ? "" : claimed.error().message);
    return claimed ? std::move(*claimed) : nullptr;
  }

  std::filesystem::path root_;
};

TEST_F(SingleInstance, TheFirstStartHoldsItsFolderAndALaterOneDoesNot) {
  auto first = claim("data");
  auto later = claim("data");
  auto elsewhere = claim("other");
  EXPECT_TRUE(first->first());
  EXPECT_FALSE(later->first());
  EXPECT_TRUE(elsewhere->first());
}

// Runs the main loop until `count` reaches `wanted` or five seconds pass.
void wait_for(const int& count, int wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (count < wanted && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
}

TEST_F(SingleInstance, ALaterStartBringsTheFirstToTheFront) {
  auto first = claim("data");
  int later_starts = 0;
  first->watch_later_starts([&] { ++later_starts; });
  auto later = claim("data");
  EXPECT_TRUE(later->reached_first());
  wait_for(later_starts, 1);
  EXPECT_EQ(later_starts, 1);
  ASSERT_TRUE(later->ask_first_to_front());
  wait_for(later_starts, 2);
  EXPECT_EQ(later_starts, 2);
}

TEST_F(SingleInstance, AnotherUsersAskIsIgnored) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to ask as another user";
  auto first = claim("data");
  int later_starts = 0;
  first->watch_later_starts([&] { ++later_starts; });
  auto later = claim("data");
  wait_for(later_starts, 1);
  ASSERT_EQ(later_starts, 1);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The nobody user, as a start by someone else on the same machine would be.
    _exit(setgid(65534) == 0 && setuid(65534) == 0 && later->ask_first_to_front() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user could not reach the socket";
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(later_starts, 1);
  ASSERT_TRUE(later->ask_first_to_front());
  wait_for(later_starts, 2);
  EXPECT_EQ(later_starts, 2);
}

// What can stand at the lock file's name, planted there by hand or by another program.
enum class Planted { nothing, dangling_link, link_to_a_file, empty_folder, folder_with_a_file, pipe };

struct PlantedCase {
  const char* name;
  Planted planted;
};

void PrintTo(const PlantedCase& c, std::ostream* out) { *out << c.name; }

class PlantedLock : public SingleInstance, public ::testing::WithParamInterface<PlantedCase> {
 protected:
  std::filesystem::path lock() const { return root_ / "data" / ".instance.lock"; }
  std::filesystem::path other() const { return root_ / "settings.json"; }

  void plant() {
    std::error_code ignored;
    std::filesystem::create_directories(root_ / "data");
    std::filesystem::remove_all(lock(), ignored);
    { std::ofstream(other()) << "the creator's settings"; }
    switch (GetParam().planted) {
      case Planted::nothing: break;
      case Planted::dangling_link: std::filesystem::create_symlink(root_ / "gone", lock()); break;
      case Planted::link_to_a_file: std::filesystem::create_symlink(other(), lock()); break;
      case Planted::empty_folder: std::filesystem::create_directory(lock()); break;
      case Planted::folder_with_a_file:
        std::filesystem::create_directory(lock());
        std::ofstream(lock() / "kept.txt") << "kept";
        break;
      case Planted::pipe: ASSERT_EQ(mkfifo(lock().c_str(), 0600), 0); break;
    }
  }

  std::string other_text() const {
    std::ifstream in(other());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Whatever becomes of the first start's lock file while it runs, a later start reaches it and
// does not run beside it.
TEST_P(PlantedLock, ALaterStartFindsTheFirstWhateverStandsAtTheLock) {
  auto first = claim("data");
  ASSERT_TRUE(first->first());
  plant();
  auto later = claim("data");
  EXPECT_FALSE(later->first());
  EXPECT_TRUE(later->reached_first());
  EXPECT_EQ(other_text(), "the creator's settings");
}

// Found at the start, with nothing running: a link, an empty folder or a pipe at the lock's name
// is replaced by a lock file of its own, never followed; a folder with files in it is left as it
// is, and the socket alone holds the folder. Either way the next start finds this one.
TEST_P(PlantedLock, AStartTakesTheFolderOverWhateverStandsAtTheLock) {
  plant();
  auto first = claim("data");
  ASSERT_TRUE(first->first());
  EXPECT_EQ(other_text(), "the creator's settings");
  EXPECT_TRUE(std::filesystem::is_symlink(other()) == false && std::filesystem::is_regular_file(other()));
  if (GetParam().planted == Planted::folder_with_a_file) {
    EXPECT_TRUE(std::filesystem::exists(lock() / "kept.txt"));
  } else {
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(lock())));
  }
  auto later = claim("data");
  EXPECT_FALSE(later->first());
  EXPECT_TRUE(later->reached_first());
}

INSTANTIATE_TEST_SUITE_P(
    Planted, PlantedLock,
    ::testing::Values(PlantedCase{"Removed", Planted::nothing}, PlantedCase{"DanglingLink", Planted::dangling_link},
                      PlantedCase{"LinkToAFile", Planted::link_to_a_file},
                      PlantedCase{"EmptyFolder", Planted::empty_folder},
                      PlantedCase{"FolderWithAFile", Planted::folder_with_a_file}, PlantedCase{"Pipe", Planted::pipe}),
    [](const ::testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });

// A process of its own that does `hold` and stays until killed: its id once `hold` succeeded,
// else -1.
template <typename Hold>
pid_t held_in_a_child(Hold hold) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t holder = fork();
  if (holder == 0) {
    const char answer = hold() ? 'y' : 'n';
    (void)!write(ready[1], &answer, 1);
    pause();
    _exit(0);
  }
  char answer = 0;
  const bool held = holder > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
  close(ready[0]);
  close(ready[1]);
  if (held) return holder;
  if (holder > 0) {
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
  }
  return -1;
}

void end_holder(pid_t holder) {
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

// A folder that can be held by neither its lock file nor its socket may be another start's: the
// claim is refused, never taken as leave to run.
TEST_F(SingleInstance, AFolderHeldByNeitherLockNorSocketIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hold the socket's name as another user";
  std::filesystem::create_directories(root_ / "data" / ".instance.lock");
  std::ofstream(root_ / "data" / ".instance.lock" / "kept.txt") << "kept";
  const std::string name = instance_socket_name(root_ / "data");
  // Another user's program listening under the folder's socket name: the abstract namespace
  // belongs to the whole machine.
  const pid_t holder = held_in_a_child([&name] {
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return setgid(65534) == 0 && setuid(65534) == 0 &&
           bind(listener, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(listener, 8) == 0;
  });
  ASSERT_GT(holder, 0);
  auto refused = claim_data_folder(root_ / "data");
  EXPECT_FALSE(refused.ok());
  end_holder(holder);
  auto taken = claim_data_folder(root_ / "data");
  ASSERT_TRUE(taken.ok()) << taken.error().message;
  EXPECT_TRUE((*taken)->first());
}

TEST_F(SingleInstance, AFolderIsFreeAgainOnceItsHolderEndsOrIsKilled) {
  auto first = claim("data");
  first->release();
  EXPECT_FALSE(first->ask_first_to_front());
  EXPECT_TRUE(claim("data")->first());

  const pid_t holder = held_in_a_child([this] {
    // Kept until the child is killed.
    static auto held = claim_data_folder(root_ / "data");
    return held && (*held)->first();
  });
  ASSERT_GT(holder, 0);
  EXPECT_FALSE(claim("data")->first());
  end_holder(holder);
  EXPECT_TRUE(claim("data")->first());
}

}  // namespace
}  // namespace vellumark::shell
