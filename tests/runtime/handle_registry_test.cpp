#include "runtime/handle_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace ovx {
namespace {

using namespace std::chrono_literals;

// A heap object whose destruction the tests watch.
struct Victim {
  std::atomic<int>* destroyed;
  int value = 42;
};

void destroyVictim(void* p) {
  auto* v = static_cast<Victim*>(p);
  v->destroyed->fetch_add(1);
  delete v;
}

Victim* newVictim(std::atomic<int>& destroyed, HandleKind kind = HandleKind::kDornSession) {
  auto* v = new Victim{&destroyed};
  if (!registerHandle(v, kind, destroyVictim)) {
    delete v;
    return nullptr;
  }
  return v;
}

// Waits (bounded) until `h` is no longer found: a close has marked it dead.
bool waitUntilDead(const void* h, HandleKind kind) {
  for (int i = 0; i < 2000; ++i) {
    if (!isLiveHandle(h, kind)) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(HandleRegistry, ValuesThatAreNotLiveHandlesOfTheKindAreNotFound) {
  std::atomic<int> destroyed{0};
  Victim* live = newVictim(destroyed);
  ASSERT_NE(live, nullptr);
  Victim* closed = newVictim(destroyed);
  ASSERT_NE(closed, nullptr);
  const void* closedValue = closed;
  ASSERT_EQ(closeHandle(closed, HandleKind::kDornSession), CloseResult::kClosed);
  int onStack = 0;

  struct Case {
    const char* what;
    const void* value;
    HandleKind kind;
  };
  const Case cases[] = {
      {"null", nullptr, HandleKind::kDornSession},
      {"never handed out", &onStack, HandleKind::kDornSession},
      {"wild value", reinterpret_cast<const void*>(uintptr_t{0x10}), HandleKind::kDornSession},
      {"inside a live object", reinterpret_cast<const char*>(live) + 1, HandleKind::kDornSession},
      {"closed", closedValue, HandleKind::kDornSession},
      {"other kind", live, HandleKind::kDornHandle},
      {"other kind", live, HandleKind::kTerminalConnection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(isLiveHandle(c.value, c.kind));
    EXPECT_FALSE(acquireHandle(c.value, c.kind));
    EXPECT_EQ(acquireHandle(c.value, c.kind).get(), nullptr);
    EXPECT_EQ(closeHandle(c.value, c.kind), CloseResult::kNotLive);
    EXPECT_EQ(retireHandle(c.value, c.kind), nullptr);
  }
  EXPECT_EQ(destroyed.load(), 1);
  // None of the refusals touched the live handle.
  HandleRef ref = acquireHandle(live, HandleKind::kDornSession);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref.as<Victim>()->value, 42);
  ref = HandleRef();
  EXPECT_EQ(closeHandle(live, HandleKind::kDornSession), CloseResult::kClosed);
  EXPECT_EQ(destroyed.load(), 2);
}

TEST(HandleRegistry, RegisterRefusesNullAndAnAddressAlreadyEntered) {
  std::atomic<int> destroyed{0};
  EXPECT_FALSE(registerHandle(nullptr, HandleKind::kDornSession, destroyVictim));
  Victim* v = newVictim(destroyed);
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(registerHandle(v, HandleKind::kDornSession, destroyVictim));
  EXPECT_FALSE(registerHandle(v, HandleKind::kDornHandle, destroyVictim));
  // The first entry stands: still of its kind, destroyed once.
  EXPECT_TRUE(isLiveHandle(v, HandleKind::kDornSession));
  EXPECT_FALSE(isLiveHandle(v, HandleKind::kDornHandle));
  EXPECT_EQ(closeHandle(v, HandleKind::kDornSession), CloseResult::kClosed);
  EXPECT_EQ(closeHandle(v, HandleKind::kDornSession), CloseResult::kNotLive);
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(HandleRegistry, ReferencesMoveAndReleaseOnce) {
  std::atomic<int> destroyed{0};
  Victim* v = newVictim(destroyed, HandleKind::kTerminalConnection);
  ASSERT_NE(v, nullptr);
  HandleRef a = acquireHandle(v, HandleKind::kTerminalConnection);
  HandleRef b = acquireHandle(v, HandleKind::kTerminalConnection);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  HandleRef c(std::move(a));
  EXPECT_FALSE(a);
  EXPECT_EQ(c.get(), v);
  b = std::move(c);  // b's own reference is released, c's moves in
  EXPECT_FALSE(c);
  // One reference is left, held by this thread: a close defers.
  EXPECT_EQ(closeHandle(v, HandleKind::kTerminalConnection), CloseResult::kDeferred);
  EXPECT_EQ(destroyed.load(), 0);
  EXPECT_FALSE(acquireHandle(v, HandleKind::kTerminalConnection));
  EXPECT_EQ(b.as<Victim>()->value, 42);  // still usable by the call holding it
  b = HandleRef();
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(HandleRegistry, CloseWaitsForACallInFlightOnAnotherThread) {
  std::atomic<int> destroyed{0};
  Victim* v = newVictim(destroyed);
  ASSERT_NE(v, nullptr);
  std::promise<void> holding;
  std::promise<void> letGo;
  std::atomic<int> seen{0};
  std::thread caller([&] {
    HandleRef ref = acquireHandle(v, HandleKind::kDornSession);
    if (!ref) {
      holding.set_value();
      return;
    }
    holding.set_value();
    letGo.get_future().wait();
    seen = ref.as<Victim>()->value;  // the object is still there
  });
  holding.get_future().wait();
  auto closing = std::async(std::launch::async, [&] { return closeHandle(v, HandleKind::kDornSession); });
  ASSERT_TRUE(waitUntilDead(v, HandleKind::kDornSession));
  // Marked dead: no new call finds it, and it is not yet destroyed.
  EXPECT_FALSE(acquireHandle(v, HandleKind::kDornSession));
  EXPECT_EQ(closeHandle(v, HandleKind::kDornSession), CloseResult::kNotLive);
  EXPECT_EQ(closing.wait_for(50ms), std::future_status::timeout);
  EXPECT_EQ(destroyed.load(), 0);
  letGo.set_value();
  EXPECT_EQ(closing.get(), CloseResult::kClosed);
  caller.join();
  EXPECT_EQ(seen.load(), 42);
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(HandleRegistry, CloseFromInsideACallNeverWaitsAndTheLastCallDestroys) {
  std::atomic<int> destroyed{0};
  Victim* v = newVictim(destroyed);
  ASSERT_NE(v, nullptr);
  std::promise<void> holding;
  std::promise<void> letGo;
  std::atomic<bool> destroyedWhileHeld{false};
  std::thread other([&] {
    HandleRef ref = acquireHandle(v, HandleKind::kDornSession);
    holding.set_value();
    letGo.get_future().wait();
    destroyedWhileHeld = destroyed.load() != 0;
    // This release is the last one: the destroy runs here.
  });
  holding.get_future().wait();
  HandleRef mine = acquireHandle(v, HandleKind::kDornSession);
  ASSERT_TRUE(mine);
  // "other" may be waiting for a lock this call holds: no waiting here.
  EXPECT_EQ(closeHandle(v, HandleKind::kDornSession), CloseResult::kDeferred);
  EXPECT_FALSE(isLiveHandle(v, HandleKind::kDornSession));
  EXPECT_EQ(closeHandle(v, HandleKind::kDornSession), CloseResult::kNotLive);
  EXPECT_EQ(mine.as<Victim>()->value, 42);
  mine = HandleRef();
  EXPECT_EQ(destroyed.load(), 0) << "another call is still in flight";
  letGo.set_value();
  other.join();
  EXPECT_FALSE(destroyedWhileHeld.load());
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(HandleRegistry, CloseOnNewThreadMarksAtOnceAndDestroysAfterTheLastCall) {
  std::atomic<int> destroyed{0};
  std::atomic<int> otherThreadDestroys{0};
  static std::atomic<int>* counter;
  static std::thread::id closer;
  counter = &otherThreadDestroys;
  closer = std::this_thread::get_id();
  auto* v = new Victim{&destroyed};
  ASSERT_TRUE(registerHandle(v, HandleKind::kTerminalConnection, [](void* p) {
    if (std::this_thread::get_id() != closer) counter->fetch_add(1);
    destroyVictim(p);
  }));
  {
    // From inside a call: marked dead before returning, destroyed only
    // after this call's reference goes, on the closing thread.
    HandleRef mine = acquireHandle(v, HandleKind::kTerminalConnection);
    ASSERT_TRUE(mine);
    EXPECT_TRUE(closeHandleOnNewThread(v, HandleKind::kTerminalConnection));
    EXPECT_FALSE(isLiveHandle(v, HandleKind::kTerminalConnection));
    EXPECT_FALSE(closeHandleOnNewThread(v, HandleKind::kTerminalConnection));
    EXPECT_EQ(closeHandle(v, HandleKind::kTerminalConnection), CloseResult::kNotLive);
    EXPECT_FALSE(awaitClosingThreads(50));  // waits for this call
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(mine.as<Victim>()->value, 42);
  }
  EXPECT_TRUE(awaitClosingThreads(10000));
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(otherThreadDestroys.load(), 1);

  int never = 0;
  EXPECT_FALSE(closeHandleOnNewThread(&never, HandleKind::kTerminalConnection));
  EXPECT_FALSE(closeHandleOnNewThread(nullptr, HandleKind::kTerminalConnection));
  Victim* other = newVictim(destroyed, HandleKind::kDornHandle);
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(closeHandleOnNewThread(other, HandleKind::kTerminalConnection)) << "wrong kind";
  EXPECT_TRUE(isLiveHandle(other, HandleKind::kDornHandle));
  EXPECT_EQ(closeHandle(other, HandleKind::kDornHandle), CloseResult::kClosed);
  EXPECT_TRUE(awaitClosingThreads(0));
}

TEST(HandleRegistry, RetireHandsTheObjectBackWithoutDestroyingIt) {
  std::atomic<int> destroyed{0};
  Victim* v = newVictim(destroyed, HandleKind::kTerminalApi);
  ASSERT_NE(v, nullptr);
  {
    HandleRef mine = acquireHandle(v, HandleKind::kTerminalApi);
    ASSERT_TRUE(mine);
    // Refused from inside a call on it, and nothing is changed.
    EXPECT_EQ(retireHandle(v, HandleKind::kTerminalApi), nullptr);
    EXPECT_TRUE(isLiveHandle(v, HandleKind::kTerminalApi));
  }
  EXPECT_EQ(retireHandle(v, HandleKind::kTerminalApi), v);
  EXPECT_FALSE(isLiveHandle(v, HandleKind::kTerminalApi));
  EXPECT_EQ(closeHandle(v, HandleKind::kTerminalApi), CloseResult::kNotLive);
  EXPECT_EQ(destroyed.load(), 0);
  // The address may be entered again once retired.
  ASSERT_TRUE(registerHandle(v, HandleKind::kUnified, destroyVictim));
  EXPECT_EQ(closeHandle(v, HandleKind::kUnified), CloseResult::kClosed);
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(HandleRegistry, DestroyMayCloseOtherHandles) {
  std::atomic<int> destroyed{0};
  static Victim* child;
  child = newVictim(destroyed, HandleKind::kDornHandle);
  ASSERT_NE(child, nullptr);
  auto* parent = new Victim{&destroyed};
  ASSERT_TRUE(registerHandle(parent, HandleKind::kDornSession, [](void* p) {
    closeHandle(child, HandleKind::kDornHandle);
    destroyVictim(p);
  }));
  HandleRef ref = acquireHandle(parent, HandleKind::kDornSession);
  EXPECT_EQ(closeHandle(parent, HandleKind::kDornSession), CloseResult::kDeferred);
  ref = HandleRef();  // the deferred destroy runs here, outside the lock
  EXPECT_EQ(destroyed.load(), 2);
  EXPECT_FALSE(isLiveHandle(child, HandleKind::kDornHandle));
}

TEST(HandleRegistry, ManyCallersAndOneCloserDestroyOnceAndNeverAfterUse) {
  std::atomic<int> destroyed{0};
  for (int round = 0; round < 20; ++round) {
    Victim* v = newVictim(destroyed);
    ASSERT_NE(v, nullptr);
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
      callers.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 2000; ++i) {
          HandleRef ref = acquireHandle(v, HandleKind::kDornSession);
          if (!ref) break;  // closed: every later lookup fails too
          if (ref.as<Victim>()->value != 42) ++wrong;
        }
      });
    }
    std::atomic<int> closedOk{0};
    std::vector<std::thread> closers;
    for (int t = 0; t < 2; ++t) {
      closers.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        if (closeHandle(v, HandleKind::kDornSession) == CloseResult::kClosed) ++closedOk;
      });
    }
    go = true;
    for (auto& t : callers) t.join();
    for (auto& t : closers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(closedOk.load(), 1);
    EXPECT_EQ(destroyed.load(), round + 1);
  }
}

TEST(HandleRegistry, ARepeatedLookupNeverFindsAClosedHandleNorTheAddressEnteredAgain) {
  std::atomic<int> destroyed{0};
  Victim* v = newVictim(destroyed, HandleKind::kTerminalApi);
  ASSERT_NE(v, nullptr);
  const void* value = v;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(acquireHandle(v, HandleKind::kTerminalApi));
  // Retired and entered again at once under another kind: the lookups of
  // the old registration find nothing, with no lookup in between.
  EXPECT_EQ(retireHandle(v, HandleKind::kTerminalApi), v);
  ASSERT_TRUE(registerHandle(v, HandleKind::kUnified, destroyVictim));
  EXPECT_FALSE(acquireHandle(v, HandleKind::kTerminalApi)) << "now of another kind";
  EXPECT_TRUE(acquireHandle(v, HandleKind::kUnified));
  EXPECT_EQ(retireHandle(v, HandleKind::kUnified), v);
  EXPECT_FALSE(acquireHandle(v, HandleKind::kUnified)) << "retired";
  ASSERT_TRUE(registerHandle(v, HandleKind::kUnified, destroyVictim));
  EXPECT_EQ(closeHandle(v, HandleKind::kUnified), CloseResult::kClosed);
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_FALSE(acquireHandle(value, HandleKind::kUnified)) << "closed";
  EXPECT_FALSE(acquireHandle(value, HandleKind::kTerminalApi));

  // A registration entered after a close takes the closed one's place; a
  // call inside it still counts as this thread's own.
  Victim* w = newVictim(destroyed, HandleKind::kTerminalApi);
  ASSERT_NE(w, nullptr);
  {
    HandleRef mine = acquireHandle(w, HandleKind::kTerminalApi);
    ASSERT_TRUE(mine);
    EXPECT_EQ(closeHandle(w, HandleKind::kTerminalApi), CloseResult::kDeferred);
    EXPECT_FALSE(acquireHandle(w, HandleKind::kTerminalApi)) << "closing";
    EXPECT_EQ(destroyed.load(), 1);
  }
  EXPECT_EQ(destroyed.load(), 2);
}

TEST(HandleRegistry, NestedCallsOnMoreHandlesThanAThreadKeepAtHandStillCountAsItsOwn) {
  constexpr int kHandles = 40;
  std::atomic<int> destroyed{0};
  std::vector<Victim*> victims;
  for (int i = 0; i < kHandles; ++i) {
    victims.push_back(newVictim(destroyed, HandleKind::kTerminalConnection));
    ASSERT_NE(victims.back(), nullptr);
  }
  std::vector<HandleRef> held;
  for (Victim* v : victims) {
    held.push_back(acquireHandle(v, HandleKind::kTerminalConnection));
    ASSERT_TRUE(held.back());
    held.push_back(acquireHandle(v, HandleKind::kTerminalConnection));  // nested on the same
    ASSERT_TRUE(held.back());
  }
  // The calls on the last handles: another thread's close waits for them...
  Victim* last = victims.back();
  auto closing = std::async(std::launch::async,
                            [&] { return closeHandle(last, HandleKind::kTerminalConnection); });
  ASSERT_TRUE(waitUntilDead(last, HandleKind::kTerminalConnection));
  EXPECT_EQ(closing.wait_for(50ms), std::future_status::timeout);
  // ...this thread's is refused or defers.
  EXPECT_EQ(retireHandle(victims[kHandles - 2], HandleKind::kTerminalConnection), nullptr);
  for (int i = 0; i < kHandles - 1; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(closeHandle(victims[static_cast<size_t>(i)], HandleKind::kTerminalConnection),
              CloseResult::kDeferred);
  }
  EXPECT_EQ(destroyed.load(), 0);
  for (int i = 0; i < kHandles; ++i) {
    held[static_cast<size_t>(2 * i)] = HandleRef();
    EXPECT_EQ(destroyed.load(), i) << "one call is still in flight on it";
    held[static_cast<size_t>(2 * i + 1)] = HandleRef();
    if (i == kHandles - 1) {
      EXPECT_EQ(closing.get(), CloseResult::kClosed);
    }
    EXPECT_EQ(destroyed.load(), i + 1);
  }
}

// One address entered, closed and entered again (under alternating kinds)
// while threads look it up: a lookup that kept what it found last time must
// never find a registration that has ended, nor the next one at the same
// address as if it were the old. Every close form takes its turn: a close
// that waits, a retire, a close from inside a call (the last caller
// destroys, possibly a looking-up thread) and a close on a thread of its own.
// The object's fields are plain: under ThreadSanitizer any use not ordered
// between its construction and its destroy is reported.
struct Reused {
  bool alive;
  HandleKind kind;
  int round;
};

alignas(Reused) unsigned char gReusedStorage[sizeof(Reused)];
std::atomic<int> gReusedDestroyed{0};

void destroyReused(void* p) {
  auto* r = static_cast<Reused*>(p);
  r->alive = false;
  r->~Reused();
  gReusedDestroyed.fetch_add(1);
}

TEST(HandleRegistry, LookupsWhileTheSameAddressIsClosedAndEnteredAgain) {
  constexpr int kRounds = 3000;
  constexpr auto kBudget = 3s;
  constexpr int kReaders = 4;
  const HandleKind kinds[] = {HandleKind::kTerminalApi, HandleKind::kUnified};
  void* const address = gReusedStorage;
  gReusedDestroyed = 0;

  // Handles that stay open, looked up in between, so that the readers' kept
  // lookups are also replaced and taken from the map again.
  std::atomic<int> decoysDestroyed{0};
  std::vector<Victim*> decoys;
  for (int i = 0; i < 24; ++i) {
    decoys.push_back(newVictim(decoysDestroyed, HandleKind::kTerminalApi));
    ASSERT_NE(decoys.back(), nullptr);
  }

  std::atomic<int> openRound{-1};
  std::atomic<bool> stop{false};
  std::atomic<long> found{0}, wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t) {
    readers.emplace_back([&, t] {
      unsigned n = static_cast<unsigned>(t);
      while (!stop.load()) {
        ++n;
        const HandleKind kind = kinds[n % 2];
        HandleRef ref = acquireHandle(address, kind);
        if (ref) {
          const Reused& o = *ref.as<Reused>();
          if (!o.alive || o.kind != kind || o.round != openRound.load()) ++wrong;
          ++found;
          if (n % 7 == 0) {  // a nested call on it (the handle may be closing by now)
            HandleRef inner = acquireHandle(address, kind);
            if (inner && (inner.get() != address || inner.as<Reused>()->round != o.round)) ++wrong;
          }
        }
        if (n % 5 == 0) {
          HandleRef d = acquireHandle(decoys[(n * 7 + static_cast<unsigned>(t)) % decoys.size()],
                                      HandleKind::kTerminalApi);
          if (!d || d.as<Victim>()->value != 42) ++wrong;
        }
      }
    });
  }

  const auto end = std::chrono::steady_clock::now() + kBudget;
  int rounds = 0, closeFailures = 0;
  for (; rounds < kRounds && std::chrono::steady_clock::now() < end; ++rounds) {
    const HandleKind kind = kinds[rounds % 2];
    auto* o = new (gReusedStorage) Reused{true, kind, rounds};
    openRound = rounds;
    ASSERT_TRUE(registerHandle(o, kind, destroyReused));
    // Let the readers find it a few times (bounded).
    const long before = found.load();
    for (int i = 0; i < 2000 && found.load() < before + 3; ++i) std::this_thread::yield();
    switch (rounds % 4) {
      case 0:
        if (closeHandle(o, kind) != CloseResult::kClosed) ++closeFailures;
        break;
      case 1:
        if (retireHandle(o, kind) == o) {
          destroyReused(o);
        } else {
          ++closeFailures;
        }
        break;
      case 2: {
        HandleRef mine = acquireHandle(o, kind);
        if (!mine || closeHandle(o, kind) != CloseResult::kDeferred) ++closeFailures;
        break;
      }
      default:
        if (!closeHandleOnNewThread(o, kind)) ++closeFailures;
        break;
    }
    if (acquireHandle(o, kind)) ++closeFailures;  // closing or closed: never found
    // The destroy may be a reader's or the closing thread's: wait for it.
    for (int i = 0; i < 200000 && gReusedDestroyed.load() <= rounds; ++i) {
      std::this_thread::yield();
    }
    if (gReusedDestroyed.load() != rounds + 1) {
      ADD_FAILURE() << "round " << rounds << " not destroyed";
      break;
    }
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_TRUE(awaitClosingThreads(10000));
  EXPECT_EQ(closeFailures, 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(gReusedDestroyed.load(), rounds);
  EXPECT_GT(rounds, 100);
  EXPECT_GT(found.load(), 0);
  for (Victim* d : decoys) EXPECT_EQ(closeHandle(d, HandleKind::kTerminalApi), CloseResult::kClosed);
  EXPECT_EQ(decoysDestroyed.load(), 24);
  RecordProperty("rounds", rounds);
  RecordProperty("found", static_cast<int>(found.load()));
}

}  // namespace
}  // namespace ovx
