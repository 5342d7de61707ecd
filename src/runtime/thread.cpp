// Detached thread creation and the replaceable creation hook.
#include "runtime/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/log.h"

namespace ovx {

namespace {

// Starts detached threads, directly or through a hook kept in one atomic pointer. createThread
// calls createThreadEtc, which calls the hook, by default createRawThreadEtc. That function packs
// the entry and its argument into a heap record for the new thread. Once pthread_create succeeds
// the thread owns the record and deletes it before calling the entry; on failure the creator frees
// it.
std::atomic<ovx_create_thread_fn> g_createThreadFn{&createRawThreadEtc};

// Start record of a thread without name or priority: the entry and its
// argument, so the OS start routine has the signature it expects.
struct DirectStart {
  ovx_thread_func_t entry;
  void* user;
};

void* directEntry(void* arg) {
  // Copied so the record can be freed before the entry runs, which also covers an entry that ends
  // through pthread_exit.
  const DirectStart start = *static_cast<DirectStart*>(arg);
  delete static_cast<DirectStart*>(arg);
  return reinterpret_cast<void*>(static_cast<intptr_t>(start.entry(start.user)));
}

void* trampolineEntry(void* arg) {
  return reinterpret_cast<void*>(
      static_cast<intptr_t>(thread_data_t::trampoline(static_cast<thread_data_t*>(arg))));
}

char* copyName(const char* name) {
  // Null means either no name or no memory; the thread starts in both cases, since freeing null
  // does nothing.
  if (name == nullptr) return nullptr;
  const size_t n = std::strlen(name) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy != nullptr) std::memcpy(copy, name, n);
  return copy;
}

}  // namespace

int thread_data_t::trampoline(const thread_data_t* t) {
  // All fields are read out first because the record is deleted before they are used.
  const ovx_thread_func_t entry = t->entryFunction;
  void* const user = t->userData;
  const int32_t priority = t->priority;
  char* const name = t->threadName;
  delete t;
  // On Linux PRIO_PROCESS with id 0 sets the calling thread's nice value.
  setpriority(PRIO_PROCESS, 0, priority);
  std::free(name);
  return entry(user);
}

int createRawThreadEtc(ovx_thread_func_t entry, void* user, const char* name, int priority,
                       size_t stackSize, ovx_thread_id_t* threadId) {
  if (entry == nullptr) return 0;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // A detached thread releases its resources when it ends, so the returned id must not be joined.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);

  void* (*start)(void*);
  void* arg;
  thread_data_t* data = nullptr;
  DirectStart* direct = nullptr;
  // createThread passes a name, so with the default hook its threads take the trampoline even at
  // priority 0.
  if (priority != 0 || name != nullptr) {
    data = new (std::nothrow) thread_data_t{entry, user, priority, copyName(name)};
    start = trampolineEntry;
    arg = data;
  } else {
    direct = new (std::nothrow) DirectStart{entry, user};
    start = directEntry;
    arg = direct;
  }
  if (stackSize != 0) pthread_attr_setstacksize(&attr, stackSize);

  errno = 0;
  pthread_t thread;
  // A failed record allocation is turned into ENOMEM and shares the cleanup below with a failed
  // pthread_create.
  const int res = arg != nullptr ? pthread_create(&thread, &attr, start, arg) : ENOMEM;
  pthread_attr_destroy(&attr);
  if (res != 0) {
    // Saved before the cleanup and logging calls can change it. pthread_create itself reports its
    // error through res.
    const int err = errno;
    if (data != nullptr) std::free(data->threadName);
    delete data;
    delete direct;
    OVX_LOGE("ovxCreateRawThreadEtc failed (entry=%p, res=%d, errno=%d)\n(android threadPriority=%d)",
             reinterpret_cast<void*>(entry), res, err, priority);
    return 0;
  }
  // The new thread may already be running at this point, so its entry cannot count on *threadId
  // being set without further locking.
  if (threadId != nullptr) *threadId = thread;
  return 1;
}

int createThreadEtc(ovx_thread_func_t entry, void* user, const char* name, int priority,
                    size_t stackSize, ovx_thread_id_t* threadId) {
  const ovx_create_thread_fn fn = g_createThreadFn.load(std::memory_order_relaxed);
  return fn(entry, user, name, priority, stackSize, threadId);
}

bool createThread(ovx_thread_func_t entry, void* user) {
  return createThreadEtc(entry, user, "ovx:unnamed_thread", 0, 0, nullptr) != 0;
}

void setCreateThreadFunc(ovx_create_thread_fn func) {
  // A null hook would crash every later creation: fall back to the raw creator.
  g_createThreadFn.store(func != nullptr ? func : &createRawThreadEtc, std::memory_order_relaxed);
}

ovx_thread_id_t getThreadId() { return pthread_self(); }

// This is the kernel's thread id, a different value from the pthread_t that getThreadId returns.
pid_t getTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

}  // namespace ovx
