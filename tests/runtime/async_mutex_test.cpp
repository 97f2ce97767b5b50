// The asynchronous mutex: waiting without a thread, FIFO hand-over, release on failure.
#include "platform/runtime/async_mutex.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace vellumark::runtime {
namespace {

using namespace std::chrono_literals;

// Checks when AsyncMutex runs a callback and who owns the lock afterwards. lock_async calls back
// at once if the mutex is free; otherwise the callback waits, and a release sends it with the lock
// to the executor given at construction. This helper makes that executor from a Runtime held by
// reference, so the tests declare the runtime before the mutex.
AsyncMutex::Executor on(Runtime& runtime) {
  return [&runtime](Task task) { runtime.spawn(std::move(task)); };
}

TEST(AsyncMutex, AFreeMutexCallsBackAtOnceOnTheCallingThread) {
  Runtime runtime(1);
  AsyncMutex mutex(on(runtime));
  std::thread::id ran_on;
  mutex.lock_async([&](AsyncLock lock) {
    EXPECT_TRUE(lock.owns());
    ran_on = std::this_thread::get_id();
  });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  // The lock was the callback's parameter and went with it, so the mutex is free again.
  EXPECT_TRUE(mutex.try_lock().has_value());
}

TEST(AsyncMutex, WaitersOccupyNoWorkerAndAreServedInOrder) {
  Runtime runtime(1);
  AsyncMutex mutex(on(runtime));
  auto held = mutex.try_lock();
  ASSERT_TRUE(held.has_value());

  std::mutex order_mutex;
  std::vector<int> order;
  std::promise<void> all_served;
  for (int i = 0; i < 3; ++i) {
    runtime.spawn([&, i] {
      // The unnamed lock is released when the callback ends, which hands the mutex to the next
      // waiter.
      mutex.lock_async([&, i](AsyncLock) {
        std::lock_guard guard(order_mutex);
        order.push_back(i);
        if (order.size() == 3) all_served.set_value();
      });
    });
  }
  // The only worker must still be free while three waiters queue behind the held lock.
  std::promise<void> worker_free;
  // Queued behind the three tasks on a single worker, so once it has run they have all asked for
  // the lock.
  runtime.spawn([&] { worker_free.set_value(); });
  ASSERT_EQ(worker_free.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(mutex.try_lock().has_value());
  {
    std::lock_guard guard(order_mutex);
    EXPECT_TRUE(order.empty());
  }

  held->release();
  ASSERT_EQ(all_served.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(AsyncMutex, AHolderThatThrowsReleasesTheLock) {
  Runtime runtime(1);
  AsyncMutex mutex(on(runtime));
  // The callback runs inside lock_async here, so its exception reaches this caller, and unwinding
  // destroys the lock.
  EXPECT_THROW(mutex.lock_async([](AsyncLock) { throw std::runtime_error("step failed"); }), std::runtime_error);
  EXPECT_TRUE(mutex.try_lock().has_value());
}

TEST(AsyncMutex, ALockMovedAwayIsReleasedOnceByItsLastOwner) {
  Runtime runtime(1);
  AsyncMutex mutex(on(runtime));
  auto first = mutex.try_lock();
  ASSERT_TRUE(first.has_value());
  AsyncLock moved = std::move(*first);
  // A moved-from lock owns nothing; destroying it must not free the mutex under its new owner.
  first.reset();
  EXPECT_FALSE(mutex.try_lock().has_value());
  moved.release();
  EXPECT_TRUE(mutex.try_lock().has_value());
}

TEST(AsyncMutex, AHandOverDroppedByTheExecutorStillPassesTheLockOn) {
  // An executor that discards its tasks: the lock carried by the dropped task must be freed.
  AsyncMutex mutex([](Task) {});
  auto held = mutex.try_lock();
  ASSERT_TRUE(held.has_value());
  bool first_waiter_ran = false;
  mutex.lock_async([&](AsyncLock) { first_waiter_ran = true; });
  // The hand-over task is destroyed within this call and the lock inside it too, so try_lock can
  // succeed right after.
  held->release();
  EXPECT_FALSE(first_waiter_ran);
  EXPECT_TRUE(mutex.try_lock().has_value());
}

}  // namespace
}  // namespace vellumark::runtime
