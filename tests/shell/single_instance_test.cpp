// One running application per data folder.
#include "platform/shell/single_instance.hpp"

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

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

TEST_F(SingleInstance, ALaterStartBringsTheFirstToTheFront) {
  auto first = claim("data");
  int later_starts = 0;
  first->watch_later_starts([&] { ++later_starts; });
  auto later = claim("data");
  ASSERT_TRUE(later->ask_first_to_front());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (later_starts == 0 && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(later_starts, 1);
}

TEST_F(SingleInstance, AnotherUsersAskIsIgnored) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to ask as another user";
  auto first = claim("data");
  int later_starts = 0;
  first->watch_later_starts([&] { ++later_starts; });
  auto later = claim("data");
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
  EXPECT_EQ(later_starts, 0);
  ASSERT_TRUE(later->ask_first_to_front());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (later_starts == 0 && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(later_starts, 1);
}

TEST_F(SingleInstance, AFolderIsFreeAgainOnceItsHolderEndsOrIsKilled) {
  auto first = claim("data");
  first->release();
  EXPECT_FALSE(first->ask_first_to_front());
  EXPECT_TRUE(claim("data")->first());

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    auto held = claim_data_folder(root_ / "data");
    const char answer = held && (*held)->first() ? 'y' : 'n';
    (void)!write(ready[1], &answer, 1);
    pause();
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  EXPECT_FALSE(claim("data")->first());
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(claim("data")->first());
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace vellumark::shell
