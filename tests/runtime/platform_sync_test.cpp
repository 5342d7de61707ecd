/*
 * Checks the Mutex and Condition wrappers, which return 0 on success and a negated errno value on
 * failure. Relative waits take nanoseconds and are measured with a steady clock. The wake-up tests
 * keep their shared flags under one mutex and test them in loops, so a wake-up meant for another
 * thread does no harm.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "runtime/sync.h"

namespace ovx {
namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(PlatformMutex, TryLockReportsBusyAsNegatedError) {
  for (int type : {Mutex::PRIVATE, Mutex::SHARED}) {
    Mutex m(type, "test");
    EXPECT_EQ(m.lock(), 0);
    int other = 1;
    // The mutex is held by this thread, so the attempt comes from another one, and the join makes
    // its result ready to read.
    std::thread([&] { other = m.tryLock(); }).join();
    EXPECT_EQ(other, -EBUSY);
    EXPECT_EQ(m.unlock(), 0);
    EXPECT_EQ(m.tryLock(), 0);
    EXPECT_EQ(m.unlock(), 0);
  }
}

TEST(PlatformCondition, RelativeWaitTimesOutWithNegatedError) {
  for (int type : {Condition::PRIVATE, Condition::SHARED}) {
    Mutex m;
    Condition c(type);
    m.lock();
    const auto start = Clock::now();
    // The timeout is in nanoseconds: 60 * 1000 * 1000 is 60 ms.
    EXPECT_EQ(c.waitRelative(m, 60LL * 1000 * 1000), -ETIMEDOUT);
    EXPECT_GE(msSince(start), 60);
    // Whole seconds and the nanosecond rest are both honoured.
    const auto start2 = Clock::now();
    EXPECT_EQ(c.waitRelative(&m, 1000LL * 1000 * 1000 + 50LL * 1000 * 1000), -ETIMEDOUT);
    EXPECT_GE(msSince(start2), 1050);
    // A negative timeout counts as already expired, so the call must return -ETIMEDOUT like an
    // ordinary timeout.
    EXPECT_EQ(c.waitRelative(m, -5), -ETIMEDOUT);
    m.unlock();
  }
}

TEST(PlatformCondition, SignalAndBroadcastWakeWaiters) {
  Mutex m;
  Condition c;
  int ready = 0;
  int woken = 0;
  auto waiter = [&] {
    Mutex::Autolock hold(m);
    ++ready;
    c.broadcast();  // tells the test this waiter is in place
    // The other waiter's broadcast can wake this one too, so it goes back to waiting until woken
    // is set.
    while (woken == 0) {
      // Giving up after 10 seconds lets the joins below finish even if the wake-up never comes.
      if (c.waitRelative(m, 10LL * 1000 * 1000 * 1000) != 0) return;
    }
  };
  std::thread a(waiter), b(waiter);
  {
    // Waiting on the condition releases m, which lets the two waiters take it and raise ready.
    Mutex::Autolock hold(m);
    while (ready < 2) ASSERT_EQ(c.waitRelative(m, 5LL * 1000 * 1000 * 1000), 0);
    woken = 1;
    c.broadcast();
  }
  a.join();
  b.join();

  // signal(): one waiter in an untimed wait.
  bool flag = false;
  bool done = false;
  std::thread w([&] {
    Mutex::Autolock hold(m);
    while (!flag) ASSERT_EQ(c.wait(m), 0);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  {
    Mutex::Autolock hold(m);
    // The flag changes under the mutex, so the waiter either sees it before waiting or is already
    // waiting when the signal comes.
    flag = true;
    c.signal();
  }
  w.join();
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace ovx
