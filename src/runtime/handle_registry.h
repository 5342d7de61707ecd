// One registry for every handle the libraries hand out (panel sessions,
// panel handles, terminal connections, terminal-API handles, unified
// proxies). The handle value is the object's address. An exported function
// looks its handle up here and holds a reference for the length of the call;
// a handle that was never handed out, is closing or closed, or is of another
// kind is not found, and the function returns its family's null-handle code
// without touching the memory behind the value.
//
// Close marks the handle dead (no new call finds it), waits until the calls
// in flight on other threads have released their references, then destroys
// the object. A close from inside a call on the same handle (a callback run
// by that call on the caller's thread) cannot wait for itself, nor for other
// threads (they may be waiting for a lock that outer call holds): it returns
// at once and the object is destroyed when the last call in flight releases
// its reference, on that call's thread.
#pragma once

#include <cstdint>

namespace ovx {

enum class HandleKind : uint8_t {
  kDornSession = 1,      // COMMDORN_ sessions
  kDornHandle,           // DornSDK handles
  kTerminalConnection,   // XEMBPRO_ connections
  kTerminalApi,          // X_ / SSR_X_ handles
  kUnified,              // Ovx proxies
};

using HandleDestroy = void (*)(void* object);

namespace detail {
struct HandleEntry;  // the registry's record of one registered handle
}

// A reference to a live handle, held for one exported call. Moving it hands
// the reference on; destroying it releases the reference. A reference counts
// as the acquiring thread's (a close on that thread defers rather than wait
// for it): release it on the thread that acquired it.
class HandleRef {
 public:
  HandleRef() = default;
  HandleRef(HandleRef&& other) noexcept;
  HandleRef& operator=(HandleRef&& other) noexcept;
  HandleRef(const HandleRef&) = delete;
  HandleRef& operator=(const HandleRef&) = delete;
  ~HandleRef();

  void* get() const { return object_; }
  template <typename T>
  T* as() const {
    return static_cast<T*>(object_);
  }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  friend HandleRef acquireHandle(const void* handle, HandleKind kind);
  HandleRef(void* object, detail::HandleEntry* entry, uint64_t generation, int slot)
      : object_(object), entry_(entry), generation_(generation), slot_(slot) {}
  void release();

  void* object_ = nullptr;
  detail::HandleEntry* entry_ = nullptr;
  uint64_t generation_ = 0;  // the registration the reference was taken on
  int slot_ = -1;            // where the acquiring thread counts it
};

// Enters `object` as a live handle of `kind`; `destroy` frees it at close.
// False (nothing entered) for a null object, an address already entered or
// when memory is exhausted.
bool registerHandle(void* object, HandleKind kind, HandleDestroy destroy);

// The live handle `handle` of `kind`, with a reference for this call; an
// empty reference for null, unknown, closing or wrong-kind values.
HandleRef acquireHandle(const void* handle, HandleKind kind);

// True when `handle` is a live handle of `kind` (no reference taken).
bool isLiveHandle(const void* handle, HandleKind kind);

enum class CloseResult {
  kClosed,    // destroyed before returning
  kDeferred,  // the calling thread is inside a call on it: destroyed when the last call ends
  kNotLive,   // unknown, already closing, or of another kind: nothing done
};

// Marks `handle` dead, waits for the calls in flight on other threads and
// destroys it (see the top of this file).
CloseResult closeHandle(const void* handle, HandleKind kind);

// Marks `handle` dead and takes it out of the registry without destroying
// it: the caller now owns the object (for owners that must stop a thread
// first). Waits for the calls in flight on other threads like closeHandle.
// Null when it was not a live handle of `kind`, or when the calling thread
// itself holds a reference to it.
void* retireHandle(const void* handle, HandleKind kind);

// Marks `handle` dead at once and returns without waiting; a thread of its
// own then waits for every call in flight (the caller's own included) and
// destroys the object. For a close from a thread that must neither wait nor
// run the destroy: a worker's event callback, when the destroy stops that
// worker. False, nothing done, when it is not a live handle of `kind` or no
// thread could be started (the handle then stays open).
bool closeHandleOnNewThread(const void* handle, HandleKind kind);

// Waits up to `timeoutMs` until every close handed to a thread of its own
// has finished; true when none is left.
bool awaitClosingThreads(int timeoutMs);

}  // namespace ovx
