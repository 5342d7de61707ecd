/*
 * Checks the signalling rules of OVXEvent, whose first constructor flag selects manual reset and
 * whose second sets the initial state. A wait returns 0 when it gets the signal and -1 when it
 * times out or a poll fails. With auto reset a successful wait consumes the signal, while with
 * manual reset the signal stays until ResetEvent. The threaded tests start their waiters first,
 * signal from another thread and join before the final checks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "runtime/event.h"

namespace ovx {
namespace {

using Clock = std::chrono::steady_clock;

// The cast drops the fraction, so 79.9 ms reads as 79. Lower bounds in the tests have to allow for
// that.
long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(Event, InitiallySignalledAutoResetEventLetsOnlyTheFirstWaitThrough) {
  OVXEvent ev(false, true);
  EXPECT_EQ(ev.WaitForEvent(0), 0);
  EXPECT_EQ(ev.WaitForEvent(0), -1);
  // The two failed polls before this must not bring the signal back, so a timed wait fails as
  // well.
  EXPECT_EQ(ev.WaitForEvent(20), -1);
}

TEST(Event, PollOnAnUnsignalledEventReturnsAtOnce) {
  OVXEvent ev;
  const auto start = Clock::now();
  EXPECT_EQ(ev.WaitForEvent(0), -1);
  EXPECT_LT(msSince(start), 50);
}

TEST(Event, TimedWaitExpires) {
  OVXEvent ev;
  const auto start = Clock::now();
  EXPECT_EQ(ev.WaitForEvent(80), -1);
  EXPECT_GE(msSince(start), 79);
  // A deadline far beyond the clock's range does not wrap into the past.
  std::atomic<int> result{1};
  // One below kInfinite is still a timed wait, so a deadline is computed from it. The result
  // starts at 1, which is neither return value checked here, so reading 1 means the thread is
  // still waiting.
  std::thread waiter([&] { result = ev.WaitForEvent(OVXEvent::kInfinite - 1); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(result.load(), 1);
  ev.SetEvent();
  waiter.join();
  EXPECT_EQ(result.load(), 0);
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
  OVXEvent ev(true, false);
  EXPECT_EQ(ev.SetEvent(), 0);
  // The first pass polls with 0 and the rest wait up to 10 ms, so both paths must leave the signal
  // set.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ev.WaitForEvent(i == 0 ? 0 : 10), 0) << i;
  EXPECT_EQ(ev.ResetEvent(), 0);
  EXPECT_EQ(ev.WaitForEvent(0), -1);
  EXPECT_EQ(ev.WaitForEvent(10), -1);
}

TEST(Event, InfiniteWaitEndsOnSetEvent) {
  OVXEvent ev;
  std::atomic<int> result{1};
  std::thread waiter([&] { result = ev.WaitForEvent(OVXEvent::kInfinite); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(result.load(), 1);
  ev.SetEvent();
  waiter.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(ev.WaitForEvent(0), -1);  // consumed by the waiter
}

// Waiters on one event; returns how many got it within `timeoutMs`.
int wakeCount(OVXEvent& ev, int waiters, uint64_t timeoutMs) {
  std::atomic<int> ok{0};
  std::atomic<int> entered{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < waiters; ++i) {
    threads.emplace_back([&] {
      // The counter goes up before the wait begins, so it shows that the thread runs, not that it
      // is blocked.
      ++entered;
      if (ev.WaitForEvent(timeoutMs) == 0) ++ok;
    });
  }
  while (entered.load() < waiters) std::this_thread::yield();
  // Gives the threads time to get from the counter into the wait, so that SetEvent meets blocked
  // waiters.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ev.SetEvent();
  for (auto& t : threads) t.join();
  return ok.load();
}

TEST(Event, AutoResetWakesExactlyOneWaiter) {
  OVXEvent ev(false, false);
  // One waiter takes the signal and the other runs into its 600 ms timeout, so the join lasts
  // about that long and the count is 1.
  EXPECT_EQ(wakeCount(ev, 2, 600), 1);
  EXPECT_EQ(ev.WaitForEvent(0), -1);
}

TEST(Event, ManualResetWakesEveryWaiter) {
  OVXEvent ev(true, false);
  EXPECT_EQ(wakeCount(ev, 3, 5000), 3);
  EXPECT_EQ(ev.WaitForEvent(0), 0);
}

TEST(Event, PollFailsWhileTheMutexIsHeldAndLeavesTheSignal) {
  OVXEvent ev(false, true);
  ASSERT_EQ(ev.Lock(), 0);
  std::atomic<int> polled{1};
  // The poll runs on a second thread because this one holds the mutex. Joining at once means the
  // result is final before it is read.
  std::thread([&] { polled = ev.WaitForEvent(0); }).join();
  EXPECT_EQ(polled.load(), -1);
  EXPECT_EQ(ev.UnlockedWaitForEvent(0), 0);  // still signalled; taken here
  EXPECT_EQ(ev.UnlockedWaitForEvent(0), -1);
  ASSERT_EQ(ev.Unlock(), 0);
  EXPECT_EQ(ev.WaitForEvent(0), -1);
}

TEST(Event, AWokenWaiterMayDestroyTheEventAtOnce) {
  for (int i = 0; i < 200; ++i) {
    // Even rounds use manual reset and odd rounds auto reset, so both wake paths are repeated 100
    // times.
    auto* ev = new OVXEvent(i % 2 == 0, false);
    std::thread setter([ev] { ev->SetEvent(); });
    ASSERT_EQ(ev->WaitForEvent(OVXEvent::kInfinite), 0);
    delete ev;  // the setter must be done with the event by now
    setter.join();
  }
}

TEST(Event, DestroyTwiceIsHarmless) {
  auto* ev = new OVXEvent(true, true);
  EXPECT_EQ(ev->DestroyEvent(), 0);
  delete ev;  // the destructor does not destroy again
}

}  // namespace
}  // namespace ovx
