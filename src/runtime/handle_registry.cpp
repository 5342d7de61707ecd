#include "runtime/handle_registry.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

// How a lookup stays cheap.
//
// Every registration gets a record (HandleEntry) whose state is one 64-bit
// atomic word: the registration's generation, a dead bit and the count of
// references held. A reference is taken by a compare-and-swap that adds one
// to the count only if the word still names the expected generation alive,
// so a count is never raised on a dead or another registration: taking a
// reference and marking dead are two operations on one atomic object, and
// whichever comes first in its modification order wins outright.
//
// Each thread keeps a few slots (Slot) of the handles it looked up: the
// handle value and kind, the record and the generation, and how many
// references this thread holds on it. A call on a handle the thread has
// looked up before goes straight to the record's word, without the mutex;
// any other call takes the mutex and the map, as every close, register and
// retire does. The slot's count is what tells a close on this thread that it
// is inside a call on the handle.
//
// Records are never freed while the library is loaded: a destroyed handle's
// record goes to a free list for a later registration, with the next
// generation of its own. A slot may so name a record that now serves another
// handle (at another address or at the same one: the classic reuse trap); its
// generation no longer matches and the lookup goes the slow way. A record is
// retired for good before its generation could wrap, so a generation is never
// seen twice and a matching one always means the very registration the slot
// was filled from. The handle's own memory is touched only once it is found.
namespace ovx {

namespace {

// A thread's references on one registration, when its slots are full.
struct Holder {
  std::thread::id thread;
  uint32_t refs;
};

// The state word: count of references | dead bit | generation.
constexpr uint64_t kRefBits = 23;
constexpr uint64_t kRefMask = (uint64_t{1} << kRefBits) - 1;
constexpr uint64_t kDeadBit = uint64_t{1} << kRefBits;
constexpr uint64_t kGenerationShift = kRefBits + 1;
constexpr uint64_t kLastGeneration = (uint64_t{1} << (64 - kGenerationShift)) - 1;
// A record that serves no registration: generation 0 (never given), dead.
constexpr uint64_t kFreeWord = kDeadBit;

constexpr uint64_t liveWord(uint64_t generation) { return generation << kGenerationShift; }
constexpr uint64_t generationOf(uint64_t word) { return word >> kGenerationShift; }
constexpr uint64_t refsOf(uint64_t word) { return word & kRefMask; }

}  // namespace

namespace detail {

// A registration's record (see the top of this file).
struct HandleEntry {
  std::atomic<uint64_t> word{kFreeWord};
  // The rest is read and written under the registry's mutex only.
  const void* handle = nullptr;
  HandleKind kind{};
  HandleDestroy destroy = nullptr;
  uint64_t generation = 0;  // the current or last registration's
  // Closed from inside a call on it: the last release destroys it.
  bool destroyOnRelease = false;
  std::vector<Holder> overflow;
};

}  // namespace detail

namespace {

using detail::HandleEntry;

// One handle this thread looked up. `held` counts this thread's references
// on (entry, generation); a slot with none may be reused for another handle.
struct Slot {
  const void* handle;
  HandleEntry* entry;
  uint64_t generation;
  uint32_t held;
  HandleKind kind;
};

// Nested calls on more distinct handles than this (a callback calling into
// another handle, which calls back...) count the rest in the record's
// overflow list, under the mutex.
constexpr int kSlots = 16;
constexpr int kOverflowSlot = -1;

// Zero-initialised and trivial: no constructor or guard runs on access.
thread_local Slot tSlots[kSlots];
thread_local unsigned tNextVictim;

struct Registry {
  std::mutex mutex;
  std::condition_variable released;
  std::unordered_map<const void*, HandleEntry*> entries;
  std::vector<std::unique_ptr<HandleEntry>> records;  // every record made, owned here
  std::vector<HandleEntry*> freeRecords;
  int closingThreads = 0;  // closes handed to a thread of their own, not yet done
  std::condition_variable closingDone;
};

// Destroyed with the library (a library unloaded and loaded again must not
// leave its registry behind).
Registry& registry() {
  static Registry r;
  return r;
}

// Adds one reference if `e` still holds `generation` alive. Relaxed is
// enough: the exclusion against a close rests on the word being one atomic
// object (the dead bit is set by an RMW on it, see markDead), so either this
// increment comes first in the word's order and the close sees the count, or
// the dead bit does and the compare fails. The call's reads of the object
// need no ordering from here: this thread learnt of the registration, and so
// saw the object as it was entered, under the mutex when it filled the slot
// (or does so now, in acquireSlow).
bool tryTakeRef(HandleEntry& e, uint64_t generation) {
  uint64_t w = e.word.load(std::memory_order_relaxed);
  do {
    if ((w & ~kRefMask) != liveWord(generation) || refsOf(w) == kRefMask) return false;
  } while (!e.word.compare_exchange_weak(w, w + 1, std::memory_order_relaxed,
                                         std::memory_order_relaxed));
  return true;
}

// Marks the registration dead (under the mutex) and returns how many
// references were held at that moment; none can be taken afterwards.
// Acquire: when that count is 0, the calls that released before are ordered
// before the destroy that follows (each release is a release RMW on the word,
// and this RMW reads the end of their release sequence).
uint64_t markDead(HandleEntry& e) {
  return refsOf(e.word.fetch_or(kDeadBit, std::memory_order_acquire));
}

// This thread's references on the registration `e` holds (under the mutex).
uint32_t ownRefs(const HandleEntry& e) {
  uint32_t n = 0;
  for (const Slot& s : tSlots) {
    if (s.entry == &e && s.generation == e.generation) n += s.held;
  }
  const std::thread::id self = std::this_thread::get_id();
  for (const Holder& h : e.overflow) {
    if (h.thread == self) n += h.refs;
  }
  return n;
}

bool liveOfKind(const HandleEntry& e, HandleKind kind) {
  return e.kind == kind && (e.word.load(std::memory_order_relaxed) & kDeadBit) == 0;
}

HandleEntry* findLocked(Registry& r, const void* handle) {
  auto it = r.entries.find(handle);
  return it == r.entries.end() ? nullptr : it->second;
}

// Takes the ended registration out of the map and frees its record (under
// the mutex; no reference is left and none can be taken).
void endRegistration(Registry& r, HandleEntry& e) {
  r.entries.erase(e.handle);
  e.handle = nullptr;
  e.destroy = nullptr;
  e.destroyOnRelease = false;
  e.overflow.clear();
  // Relaxed: a lookup with this record in a slot compares the whole word and
  // fails on any generation but its own; a new generation is only ever
  // learnt under the mutex.
  e.word.store(kFreeWord, std::memory_order_relaxed);
  // A record whose generations are used up is never served again.
  if (e.generation < kLastGeneration) r.freeRecords.push_back(&e);
}

// Waits until no reference is held on `e` (the lock is held on return).
void waitForNoRefs(Registry& r, std::unique_lock<std::mutex>& lock, HandleEntry& e) {
  r.released.wait(lock, [&] { return refsOf(e.word.load(std::memory_order_acquire)) == 0; });
}

// A slot for (handle, kind, e): the one already naming this registration,
// else an empty one, else one this thread holds nothing on, else one whose
// registration has ended (a reference moved to another thread and released
// there). kOverflowSlot when every slot holds a live reference.
int slotFor(const void* handle, HandleKind kind, HandleEntry& e) {
  int empty = -1, stale = -1;
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = tSlots[i];
    if (s.entry == &e && s.generation == e.generation) return i;
    if (s.entry == nullptr) {
      if (empty < 0) empty = i;
    } else if (s.held > 0 && stale < 0 &&
               generationOf(s.entry->word.load(std::memory_order_relaxed)) != s.generation) {
      stale = i;
    }
  }
  int pick = empty;
  for (int n = 0; pick < 0 && n < kSlots; ++n) {
    const int i = static_cast<int>(tNextVictim++ % kSlots);
    if (tSlots[i].held == 0) pick = i;
  }
  if (pick < 0) pick = stale;
  if (pick < 0) return kOverflowSlot;
  tSlots[pick] = Slot{handle, &e, e.generation, 0, kind};
  return pick;
}

// What a lookup found: the record, its generation and the slot counting the
// reference (kOverflowSlot: the record's overflow list).
struct Found {
  HandleEntry* entry = nullptr;
  uint64_t generation = 0;
  int slot = kOverflowSlot;
};

// The lookup through the mutex and the map.
Found acquireSlow(const void* handle, HandleKind kind) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  HandleEntry* e = findLocked(r, handle);
  if (e == nullptr || !liveOfKind(*e, kind)) return Found();
  const int slot = slotFor(handle, kind, *e);
  if (slot != kOverflowSlot) {
    if (!tryTakeRef(*e, e->generation)) return Found();  // count at its limit
    ++tSlots[slot].held;
    return Found{e, e->generation, slot};
  }
  const std::thread::id self = std::this_thread::get_id();
  Holder* mine = nullptr;
  for (Holder& h : e->overflow) {
    if (h.thread == self) mine = &h;
  }
  try {
    if (mine == nullptr) e->overflow.reserve(e->overflow.size() + 1);
  } catch (const std::bad_alloc&) {
    return Found();
  }
  if (!tryTakeRef(*e, e->generation)) return Found();
  if (mine == nullptr) mine = &e->overflow.emplace_back(Holder{self, 0});
  ++mine->refs;
  return Found{e, e->generation, kOverflowSlot};
}

// Drops one reference on a registration. Release: the call's use of the
// object is ordered before the destroy of whoever sees the count reach 0;
// acquire: when that is this thread, the other threads' releases (earlier in
// the word's order) are ordered before its destroy. (An acquire fence only on
// that path would do as well, but ThreadSanitizer does not see fences.)
void dropRef(HandleEntry& e, uint64_t generation) {
  const uint64_t w = e.word.fetch_sub(1, std::memory_order_acq_rel) - 1;
  // Once dead, the count only falls: exactly one release sees it reach 0
  // (none when it was 0 already at the close, which then does not wait).
  if ((w & kDeadBit) == 0 || refsOf(w) != 0) return;
  Registry& r = registry();
  HandleDestroy destroy = nullptr;
  void* object = nullptr;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    // The close that marked it dead started before this lock was taken (the
    // dead bit is set under it): its destroyOnRelease is visible here. A
    // waiting close may already have ended the registration (woken early):
    // then the generation differs and the record is not ours to touch.
    if (e.generation == generation &&
        (e.word.load(std::memory_order_relaxed) & kDeadBit) != 0 && e.destroyOnRelease) {
      destroy = e.destroy;
      object = const_cast<void*>(e.handle);
      endRegistration(r, e);
    }
    r.released.notify_all();
  }
  // Outside the lock: a destroy may close handles of its own.
  if (destroy != nullptr) destroy(object);
}

}  // namespace

HandleRef::HandleRef(HandleRef&& other) noexcept
    : object_(std::exchange(other.object_, nullptr)),
      entry_(std::exchange(other.entry_, nullptr)),
      generation_(other.generation_),
      slot_(other.slot_) {}

HandleRef& HandleRef::operator=(HandleRef&& other) noexcept {
  if (this != &other) {
    release();
    object_ = std::exchange(other.object_, nullptr);
    entry_ = std::exchange(other.entry_, nullptr);
    generation_ = other.generation_;
    slot_ = other.slot_;
  }
  return *this;
}

HandleRef::~HandleRef() { release(); }

void HandleRef::release() {
  HandleEntry* e = std::exchange(entry_, nullptr);
  object_ = nullptr;
  if (e == nullptr) return;
  // This thread's count first. A reference moved to another thread is
  // settled against that thread's count on the registration, if any.
  if (slot_ == kOverflowSlot) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const std::thread::id self = std::this_thread::get_id();
    auto h = e->overflow.begin();
    while (h != e->overflow.end() && h->thread != self) ++h;
    if (h == e->overflow.end() && !e->overflow.empty()) h = e->overflow.begin();
    if (h != e->overflow.end() && --h->refs == 0) e->overflow.erase(h);
  } else {
    auto mine = [&](const Slot& s) {
      return s.entry == e && s.generation == generation_ && s.held > 0;
    };
    Slot* const slots = tSlots;
    Slot* s = &slots[slot_];
    if (!mine(*s)) {
      s = nullptr;
      for (int i = 0; i < kSlots; ++i) {
        if (mine(slots[i])) s = &slots[i];
      }
    }
    if (s != nullptr) --s->held;
  }
  dropRef(*e, generation_);
}

bool registerHandle(void* object, HandleKind kind, HandleDestroy destroy) {
  if (object == nullptr) return false;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.entries.count(object) != 0) return false;
  try {
    if (r.freeRecords.empty()) {
      r.records.push_back(std::make_unique<HandleEntry>());
      // Room for every record: a close never allocates to free one.
      r.freeRecords.reserve(r.records.size());
      r.freeRecords.push_back(r.records.back().get());
    }
    HandleEntry* e = r.freeRecords.back();
    r.entries.emplace(object, e);
    r.freeRecords.pop_back();
    e->handle = object;
    e->kind = kind;
    e->destroy = destroy;
    e->destroyOnRelease = false;
    ++e->generation;
    // Relaxed: the new generation reaches other threads only under the mutex
    // (a lookup fills its slot there). No reference is held on a free record.
    e->word.store(liveWord(e->generation), std::memory_order_relaxed);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

HandleRef acquireHandle(const void* handle, HandleKind kind) {
  if (handle == nullptr) return HandleRef();
  Slot* const slots = tSlots;  // one thread-local address look-up in a shared library
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = slots[i];
    if (s.handle != handle || s.kind != kind || s.entry == nullptr) continue;
    if (tryTakeRef(*s.entry, s.generation)) {
      ++s.held;
      return HandleRef(const_cast<void*>(handle), s.entry, s.generation, i);
    }
    // Dead, or the record serves another registration now: the map decides.
    if (s.held == 0) s = Slot{};
  }
  const Found f = acquireSlow(handle, kind);
  if (f.entry == nullptr) return HandleRef();
  return HandleRef(const_cast<void*>(handle), f.entry, f.generation, f.slot);
}

bool isLiveHandle(const void* handle, HandleKind kind) {
  if (handle == nullptr) return false;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const HandleEntry* e = findLocked(r, handle);
  return e != nullptr && liveOfKind(*e, kind);
}

CloseResult closeHandle(const void* handle, HandleKind kind) {
  if (handle == nullptr) return CloseResult::kNotLive;
  Registry& r = registry();
  std::unique_lock<std::mutex> lock(r.mutex);
  HandleEntry* e = findLocked(r, handle);
  if (e == nullptr || !liveOfKind(*e, kind)) return CloseResult::kNotLive;
  if (ownRefs(*e) > 0) {
    // Inside a call on it: waiting here could wait for this very call, or
    // for a thread that waits for a lock this call holds. Set before the
    // dead bit, so the release that sees the dead bit and the count at 0
    // finds it.
    e->destroyOnRelease = true;
    if (markDead(*e) != 0) return CloseResult::kDeferred;
    // This thread's count outlived its reference (a reference moved to
    // another thread and released there): nothing is held, so destroy now.
  } else if (markDead(*e) != 0) {
    waitForNoRefs(r, lock, *e);
  }
  // Dead registrations end only through the thread that marked them: with
  // destroyOnRelease unset and the count at 0, no release ends this one.
  HandleDestroy destroy = e->destroy;
  endRegistration(r, *e);
  lock.unlock();
  if (destroy != nullptr) destroy(const_cast<void*>(handle));
  return CloseResult::kClosed;
}

void* retireHandle(const void* handle, HandleKind kind) {
  if (handle == nullptr) return nullptr;
  Registry& r = registry();
  std::unique_lock<std::mutex> lock(r.mutex);
  HandleEntry* e = findLocked(r, handle);
  if (e == nullptr || !liveOfKind(*e, kind)) return nullptr;
  // The caller would free an object it is still using: nothing is done.
  if (ownRefs(*e) > 0) return nullptr;
  if (markDead(*e) != 0) waitForNoRefs(r, lock, *e);
  endRegistration(r, *e);
  return const_cast<void*>(handle);
}

namespace {

// The closing thread: waits for every reference, then destroys.
void finishClose(HandleEntry* e) {
  Registry& r = registry();
  HandleDestroy destroy = nullptr;
  void* object = nullptr;
  {
    std::unique_lock<std::mutex> lock(r.mutex);
    waitForNoRefs(r, lock, *e);
    destroy = e->destroy;
    object = const_cast<void*>(e->handle);
    endRegistration(r, *e);
  }
  if (destroy != nullptr) destroy(object);
  // Notified under the lock: once a waiter sees the count drop, this thread
  // touches the registry no more.
  std::lock_guard<std::mutex> lock(r.mutex);
  --r.closingThreads;
  r.closingDone.notify_all();
}

}  // namespace

bool closeHandleOnNewThread(const void* handle, HandleKind kind) {
  if (!isLiveHandle(handle, kind)) return false;
  Registry& r = registry();
  try {
    // The thread is started first and told afterwards which registration was
    // marked: no handle is marked dead without a thread to finish it.
    std::promise<HandleEntry*> marked;
    std::thread([go = marked.get_future()]() mutable {
      HandleEntry* e = nullptr;
      try {
        e = go.get();
      } catch (...) {
        // never told: nothing was marked
      }
      if (e != nullptr) finishClose(e);
    }).detach();
    HandleEntry* e = nullptr;
    {
      std::lock_guard<std::mutex> lock(r.mutex);
      e = findLocked(r, handle);
      if (e != nullptr && liveOfKind(*e, kind)) {
        // Ended only by the closing thread: the record stays this
        // registration's until then.
        markDead(*e);
        ++r.closingThreads;
      } else {
        e = nullptr;
      }
    }
    marked.set_value(e);
    return e != nullptr;
  } catch (...) {
    return false;  // no thread (or no memory for its state): nothing marked
  }
}

bool awaitClosingThreads(int timeoutMs) {
  Registry& r = registry();
  std::unique_lock<std::mutex> lock(r.mutex);
  return r.closingDone.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                                [&] { return r.closingThreads == 0; });
}

}  // namespace ovx
