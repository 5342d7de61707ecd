#include "runtime/handle_registry.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ovx {
namespace {

struct Holder {
  std::thread::id thread;
  uint32_t refs;
};

struct Entry {
  HandleKind kind;
  HandleDestroy destroy;
  bool dead = false;
  // Closed from inside a call on it: the last release destroys it.
  bool destroyOnRelease = false;
  uint32_t refs = 0;
  // References per thread, so a close knows which of them are its own.
  std::vector<Holder> holders;
};

struct Registry {
  std::mutex mutex;
  std::condition_variable released;
  std::unordered_map<const void*, Entry> entries;
  int closingThreads = 0;  // closes handed to a thread of their own, not yet done
  std::condition_variable closingDone;
};

// Destroyed with the library (a library unloaded and loaded again must not
// leave its registry behind).
Registry& registry() {
  static Registry r;
  return r;
}

uint32_t ownRefs(const Entry& e) {
  const std::thread::id self = std::this_thread::get_id();
  for (const Holder& h : e.holders) {
    if (h.thread == self) return h.refs;
  }
  return 0;
}

bool liveOfKind(const Entry& e, HandleKind kind) { return !e.dead && e.kind == kind; }

// Marks the live handle dead and waits until only the calling thread's own
// references remain. The lock is held on return.
void markDeadAndWait(Registry& r, std::unique_lock<std::mutex>& lock, Entry& e, const void* key) {
  e.dead = true;
  r.released.wait(lock, [&] {
    auto it = r.entries.find(key);
    return it == r.entries.end() || it->second.refs == ownRefs(it->second);
  });
}

}  // namespace

HandleRef::HandleRef(HandleRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}

HandleRef& HandleRef::operator=(HandleRef&& other) noexcept {
  if (this != &other) {
    release();
    object_ = std::exchange(other.object_, nullptr);
  }
  return *this;
}

HandleRef::~HandleRef() { release(); }

void HandleRef::release() {
  void* object = std::exchange(object_, nullptr);
  if (object == nullptr) return;
  Registry& r = registry();
  HandleDestroy destroy = nullptr;
  bool destroyNow = false;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.entries.find(object);
    if (it == r.entries.end()) return;
    Entry& e = it->second;
    if (e.refs > 0) --e.refs;
    const std::thread::id self = std::this_thread::get_id();
    // A reference moved to another thread is settled against any holder.
    auto h = e.holders.begin();
    while (h != e.holders.end() && h->thread != self) ++h;
    if (h == e.holders.end() && !e.holders.empty()) h = e.holders.begin();
    if (h != e.holders.end() && --h->refs == 0) e.holders.erase(h);
    if (e.refs == 0 && e.destroyOnRelease) {
      destroy = e.destroy;
      destroyNow = true;
      r.entries.erase(it);
    }
    r.released.notify_all();
  }
  // Outside the lock: a destroy may close handles of its own.
  if (destroyNow && destroy != nullptr) destroy(object);
}

bool registerHandle(void* object, HandleKind kind, HandleDestroy destroy) {
  if (object == nullptr) return false;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  try {
    Entry e;
    e.kind = kind;
    e.destroy = destroy;
    return r.entries.emplace(object, std::move(e)).second;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

HandleRef acquireHandle(const void* handle, HandleKind kind) {
  if (handle == nullptr) return HandleRef();
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.entries.find(handle);
  if (it == r.entries.end() || !liveOfKind(it->second, kind)) return HandleRef();
  Entry& e = it->second;
  const std::thread::id self = std::this_thread::get_id();
  bool counted = false;
  for (Holder& h : e.holders) {
    if (h.thread == self) {
      ++h.refs;
      counted = true;
      break;
    }
  }
  if (!counted) {
    try {
      e.holders.push_back(Holder{self, 1});
    } catch (const std::bad_alloc&) {
      return HandleRef();
    }
  }
  ++e.refs;
  return HandleRef(const_cast<void*>(handle));
}

bool isLiveHandle(const void* handle, HandleKind kind) {
  if (handle == nullptr) return false;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.entries.find(handle);
  return it != r.entries.end() && liveOfKind(it->second, kind);
}

CloseResult closeHandle(const void* handle, HandleKind kind) {
  if (handle == nullptr) return CloseResult::kNotLive;
  Registry& r = registry();
  std::unique_lock<std::mutex> lock(r.mutex);
  auto it = r.entries.find(handle);
  if (it == r.entries.end() || !liveOfKind(it->second, kind)) return CloseResult::kNotLive;
  if (ownRefs(it->second) > 0) {
    // Inside a call on it: waiting here could wait for this very call, or
    // for a thread that waits for a lock this call holds.
    it->second.dead = true;
    it->second.destroyOnRelease = true;
    return CloseResult::kDeferred;
  }
  markDeadAndWait(r, lock, it->second, handle);
  // Dead entries leave the map only through the thread that marked them
  // (destroyOnRelease is never set here): it is still there.
  it = r.entries.find(handle);
  if (it == r.entries.end()) return CloseResult::kClosed;
  HandleDestroy destroy = it->second.destroy;
  r.entries.erase(it);
  lock.unlock();
  if (destroy != nullptr) destroy(const_cast<void*>(handle));
  return CloseResult::kClosed;
}

void* retireHandle(const void* handle, HandleKind kind) {
  if (handle == nullptr) return nullptr;
  Registry& r = registry();
  std::unique_lock<std::mutex> lock(r.mutex);
  auto it = r.entries.find(handle);
  if (it == r.entries.end() || !liveOfKind(it->second, kind)) return nullptr;
  // The caller would free an object it is still using: nothing is done.
  if (ownRefs(it->second) > 0) return nullptr;
  markDeadAndWait(r, lock, it->second, handle);
  r.entries.erase(handle);
  return const_cast<void*>(handle);
}

namespace {

// The closing thread: waits for every reference, then destroys.
void finishClose(const void* handle) {
  Registry& r = registry();
  HandleDestroy destroy = nullptr;
  {
    std::unique_lock<std::mutex> lock(r.mutex);
    r.released.wait(lock, [&] {
      auto it = r.entries.find(handle);
      return it == r.entries.end() || it->second.refs == 0;
    });
    auto it = r.entries.find(handle);
    if (it != r.entries.end()) {
      destroy = it->second.destroy;
      r.entries.erase(it);
    }
  }
  if (destroy != nullptr) destroy(const_cast<void*>(handle));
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
    // The thread is started first and told afterwards whether the handle
    // was marked: no handle is marked dead without a thread to finish it.
    std::promise<bool> marked;
    std::thread([handle, go = marked.get_future()]() mutable {
      bool ok = false;
      try {
        ok = go.get();
      } catch (...) {
        // never told: nothing was marked
      }
      if (ok) finishClose(handle);
    }).detach();
    bool ok = false;
    {
      std::lock_guard<std::mutex> lock(r.mutex);
      auto it = r.entries.find(handle);
      if (it != r.entries.end() && liveOfKind(it->second, kind)) {
        it->second.dead = true;
        ++r.closingThreads;
        ok = true;
      }
    }
    marked.set_value(ok);
    return ok;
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
