/*
 * Exercises the Thread class and the free functions that create threads. Small Thread subclasses
 * signal events from their loops, so a test waits for a known point before it checks state, and
 * their destructors join before their members go away. Creation is observed through a replaceable
 * global hook that records its arguments in g_hook, and a guard object puts the raw creator back.
 * The raw functions are tested with a plain entry function that reports what it saw in a Started
 * struct.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "ovx/thread.h"
#include "runtime/event.h"
#include "runtime/thread.h"
#include "support/log_capture.h"

namespace ovx {
namespace {

// An upper bound that turns a hang into a failure; WaitForEvent returns 0 when the event arrives
// in time.
constexpr uint64_t kLongWaitMs = 10000;

// A thread whose loop turns are released one at a time by the test.
class GatedThread : public Thread {
 public:
  explicit GatedThread(bool hook = true, int32_t ready = 0) : Thread(hook), ready_(ready) {}
  // Joins here rather than relying on the base class, because the running loop uses members of
  // this class that are gone once this destructor ends.
  ~GatedThread() override { requestExitAndWait(); }

  OVXEvent started{true, false};  // manual: stays set once the loop runs
  // Resets itself after a wait, so one SetEvent releases one turn.
  OVXEvent gate{false, false};
  std::atomic<int> loops{0};
  std::atomic<bool> stopAfterTurn{false};

 protected:
  int32_t readyToRun() override { return ready_; }
  bool threadLoop() override {
    // Counted before the signal, so a test woken by started already sees this turn.
    ++loops;
    started.SetEvent();
    if (gate.WaitForEvent(kLongWaitMs) != 0) return false;
    return !stopAfterTurn.load();
  }

 private:
  int32_t ready_;
};

TEST(Thread, RunWhileRunningIsRejectedAndTheThreadCanRunAgainLater) {
  GatedThread t;
  EXPECT_FALSE(t.isRunning());
  ASSERT_EQ(t.run("gated"), 0);
  ASSERT_EQ(t.started.WaitForEvent(kLongWaitMs), 0);
  EXPECT_TRUE(t.isRunning());
  EXPECT_EQ(t.run("again"), kThreadInvalidOperation);
  EXPECT_EQ(t.loops.load(), 1);

  // Must come before the gate opens. The turn returns true, so without a pending exit another turn
  // would begin and loops would pass 1.
  t.requestExit();
  EXPECT_TRUE(t.exitPending());
  t.gate.SetEvent();
  EXPECT_EQ(t.requestExitAndWait(), 0);
  EXPECT_FALSE(t.isRunning());
  EXPECT_FALSE(t.exitPending());
  EXPECT_EQ(t.loops.load(), 1);

  // The event is still set from the first run; without the reset the next wait would return before
  // the new loop had started.
  t.started.ResetEvent();
  t.stopAfterTurn = true;
  ASSERT_EQ(t.run(), 0);  // idle again: a new run is allowed
  ASSERT_EQ(t.started.WaitForEvent(kLongWaitMs), 0);
  t.gate.SetEvent();
  EXPECT_EQ(t.requestExitAndWait(), 0);
  EXPECT_EQ(t.loops.load(), 2);
}

class OneTurnThread : public Thread {
 public:
  ~OneTurnThread() override { requestExitAndWait(); }
  std::atomic<int> loops{0};
  std::atomic<pid_t> seenTid{0};
  OVXEvent ran{true, false};

 protected:
  bool threadLoop() override {
    seenTid = ovxGetTid();
    ++loops;
    ran.SetEvent();
    return false;
  }
};

TEST(Thread, LoopReturningFalseEndsTheThread) {
  OneTurnThread t;
  ASSERT_EQ(t.run("one"), 0);
  // An exit asked before the first turn would skip the loop altogether.
  ASSERT_EQ(t.ran.WaitForEvent(kLongWaitMs), 0);
  EXPECT_EQ(t.requestExitAndWait(), 0);
  EXPECT_EQ(t.loops.load(), 1);
  EXPECT_FALSE(t.isRunning());
  // The id remains readable after the thread has ended.
  EXPECT_EQ(t.getTid(), t.seenTid.load());
  EXPECT_NE(t.getTid(), ovxGetTid());
}

TEST(Thread, FailingReadyToRunSkipsTheLoopAndIsTheStatus) {
  GatedThread t(true, 7);
  // Creation itself succeeds, so run returns 0; the 7 from readyToRun appears only as the result
  // of the wait.
  ASSERT_EQ(t.run(), 0);
  EXPECT_EQ(t.requestExitAndWait(), 7);
  EXPECT_EQ(t.loops.load(), 0);
}

class SelfWaitingThread : public Thread {
 public:
  ~SelfWaitingThread() override { requestExitAndWait(); }
  std::atomic<int32_t> selfWait{1};
  OVXEvent ran{true, false};

 protected:
  bool threadLoop() override {
    // Runs on the object's own thread, where a real join would wait for itself. The result is
    // stored before ran is set, so the test reads it afterwards.
    selfWait = requestExitAndWait();
    ran.SetEvent();
    return false;
  }
};

TEST(Thread, WaitingFromTheOwnThreadIsRefused) {
  test::LogCapture capture;
  SelfWaitingThread t;
  ASSERT_EQ(t.run(), 0);
  ASSERT_EQ(t.ran.WaitForEvent(kLongWaitMs), 0);
  // The refused wait does no lasting harm: a wait from another thread still joins normally.
  EXPECT_EQ(t.requestExitAndWait(), 0);
  EXPECT_EQ(t.selfWait.load(), kThreadWouldBlock);
  const auto lines = capture.matching("don't call waitForExit() from this Thread object's thread");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("It's a guaranteed deadlock!"), std::string::npos);
}

TEST(Thread, WaitOnAThreadNeverRunReturnsAtOnce) {
  OneTurnThread t;
  EXPECT_EQ(t.requestExitAndWait(), 0);
}

// Records what reaches the creation hook, then creates or refuses.
struct HookLog {
  // The guard resets only calls and fail; the other fields keep the values of the latest call, so
  // they mean something only once calls shows that the hook ran.
  std::atomic<int> calls{0};
  std::string name;
  int priority = -1;
  size_t stack = 1;
  bool hadId = true;
  bool fail = false;
};
HookLog g_hook;

int recordingHook(ovx_thread_func_t entry, void* user, const char* name, int priority,
                  size_t stackSize, ovx_thread_id_t* id) {
  ++g_hook.calls;
  g_hook.name = name ? name : "";
  g_hook.priority = priority;
  g_hook.stack = stackSize;
  g_hook.hadId = id != nullptr;
  // Zero means that no thread was created, which run reports as kThreadUnknownError.
  if (g_hook.fail) return 0;
  // Forwards to the raw creator, since a hooked creation would lead back into this function.
  return ovxCreateRawThreadEtc(entry, user, name, priority, stackSize, id);
}

// Restores the raw creator whatever the test does.
struct HookGuard {
  HookGuard() {
    g_hook.calls = 0;
    g_hook.fail = false;
    SetCreateThreadFunc(recordingHook);
  }
  ~HookGuard() { SetCreateThreadFunc(nullptr); }
};

TEST(ThreadCreation, HookFailureLeavesTheThreadIdle) {
  // Declared before the thread, so it is destroyed after it: the thread is joined first, then the
  // hook is removed. This holds even when an ASSERT leaves the test early.
  HookGuard guard;
  g_hook.fail = true;
  GatedThread t(true);
  EXPECT_EQ(t.run("refused", 0, 65536), kThreadUnknownError);
  EXPECT_EQ(g_hook.calls.load(), 1);
  EXPECT_EQ(g_hook.name, "refused");
  EXPECT_EQ(g_hook.stack, 65536u);
  EXPECT_TRUE(g_hook.hadId);
  EXPECT_FALSE(t.isRunning());
  // The failed creation stays as the status that a wait returns, until the next successful run
  // replaces it.
  EXPECT_EQ(t.requestExitAndWait(), kThreadUnknownError);
  g_hook.fail = false;
  t.stopAfterTurn = true;
  ASSERT_EQ(t.run(), 0);
  t.gate.SetEvent();
  EXPECT_EQ(t.requestExitAndWait(), 0);
}

TEST(ThreadCreation, RawThreadsBypassTheHook) {
  HookGuard guard;
  GatedThread t(false);
  t.stopAfterTurn = true;
  ASSERT_EQ(t.run(), 0);
  t.gate.SetEvent();
  EXPECT_EQ(t.requestExitAndWait(), 0);
  EXPECT_EQ(g_hook.calls.load(), 0);
}

struct Started {
  OVXEvent done{true, false};
  // Lies outside the nice range of -20 to 19, so an unset field cannot pass for a real value.
  std::atomic<int> nice{-100};
  std::atomic<ovx_thread_id_t> self{};
  std::atomic<pid_t> tid{0};
};

int recordEntry(void* user) {
  auto* s = static_cast<Started*>(user);
  errno = 0;
  // On Linux a nice value belongs to a thread, and 0 selects the calling one.
  s->nice = getpriority(PRIO_PROCESS, 0);
  s->self = ovxGetThreadId();
  s->tid = ovxGetTid();
  // Must stay last: the test reads the fields once this is set, and the struct lives on the test's
  // stack, so nothing here may touch it afterwards.
  s->done.SetEvent();
  return 0;
}

TEST(ThreadCreation, CreateThreadUsesTheUnnamedThreadNameThroughTheHook) {
  HookGuard guard;
  Started s;
  EXPECT_TRUE(ovxCreateThread(recordEntry, &s));
  ASSERT_EQ(s.done.WaitForEvent(kLongWaitMs), 0);
  EXPECT_EQ(g_hook.calls.load(), 1);
  EXPECT_EQ(g_hook.name, "ovx:unnamed_thread");
  EXPECT_EQ(g_hook.priority, 0);
  EXPECT_EQ(g_hook.stack, 0u);
  EXPECT_FALSE(g_hook.hadId);
  EXPECT_NE(s.tid.load(), ovxGetTid());
}

TEST(ThreadCreation, NullHookFallsBackToTheRawCreator) {
  SetCreateThreadFunc(nullptr);
  Started s;
  ovx_thread_id_t id{};
  ASSERT_EQ(ovxCreateThreadEtc(recordEntry, &s, nullptr, 0, 0, &id), 1);
  ASSERT_EQ(s.done.WaitForEvent(kLongWaitMs), 0);
  EXPECT_TRUE(pthread_equal(id, s.self.load()));
  EXPECT_FALSE(pthread_equal(id, ovxGetThreadId()));
  EXPECT_TRUE(pthread_equal(ovxGetThreadId(), pthread_self()));
}

TEST(ThreadCreation, PriorityBecomesTheNewThreadsNiceValue) {
  const int base = getpriority(PRIO_PROCESS, 0);
  Started s;
  ASSERT_EQ(ovxCreateRawThreadEtc(recordEntry, &s, "nice", base + 3, 256 * 1024, nullptr), 1);
  ASSERT_EQ(s.done.WaitForEvent(kLongWaitMs), 0);
  // Nice values stop at 19: a base of 0 gives 3, while a base of 18 would give 21 and ends at 19.
  EXPECT_EQ(s.nice.load(), base + 3 > 19 ? 19 : base + 3);
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), base);  // the caller keeps its own
}

TEST(ThreadCreation, FailureIsLoggedAndReturnsZero) {
  test::LogCapture capture;
  Started s;
  ovx_thread_id_t id{};
  // No address space holds a stack this large, 32-bit (4 GiB) or 64-bit; it
  // stays far enough below SIZE_MAX that adding a guard page cannot wrap.
  const size_t tooLarge = SIZE_MAX - 16 * 1024 * 1024;
  EXPECT_EQ(ovxCreateRawThreadEtc(recordEntry, &s, nullptr, 2, tooLarge, &id), 0);
  const auto lines = capture.matching("ovxCreateRawThreadEtc failed (entry=");
  ASSERT_EQ(lines.size(), 1u);
  // The message holds a line feed of its own, yet it is captured as one entry.
  EXPECT_NE(lines[0].find("\n(android threadPriority=2)"), std::string::npos);
  EXPECT_EQ(ovxCreateRawThreadEtc(nullptr, &s, nullptr, 0, 0, nullptr), 0);
}

}  // namespace
}  // namespace ovx
