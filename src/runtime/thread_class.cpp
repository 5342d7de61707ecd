// Thread: the base class of worker threads.
#include <pthread.h>

#include "runtime/log.h"
#include "runtime/thread.h"

namespace ovx {

namespace {

// Runs a subclass's threadLoop on a detached thread and tracks its life with running_, guarded by
// lock_. run sets the flag, threadLoopEntry clears it and broadcasts, and requestExitAndWait
// sleeps until then, which takes the place of pthread_join. The exit request and the tid are
// atomics, read without the lock.
const pthread_t kNoThread = static_cast<pthread_t>(-1);

}  // namespace

Thread::Thread(bool createThreadHook)
    : canCallHook_(createThreadHook), thread_(kNoThread), lock_("Thread::mLock") {}

Thread::~Thread() = default;

int32_t Thread::readyToRun() { return kThreadNoError; }

void Thread::requestExit() { exitPending_.store(true, std::memory_order_relaxed); }

bool Thread::isRunning() const {
  Mutex::Autolock hold(lock_);
  return running_;
}

int32_t Thread::run(const char* name, int32_t priority, size_t stackSize) {
  // Held across the creation: the new thread needs this lock to store its status, so threadLoop
  // cannot begin before thread_ is set. readyToRun can run earlier.
  Mutex::Autolock hold(lock_);
  if (running_) return kThreadInvalidOperation;
  exitPending_.store(false, std::memory_order_relaxed);
  status_ = kThreadNoError;
  thread_ = kNoThread;
  running_ = true;
  const int created = canCallHook_
                          ? createThreadEtc(threadLoopEntry, this, name, priority, stackSize, &thread_)
                          : createRawThreadEtc(threadLoopEntry, this, name, priority, stackSize, &thread_);
  if (created == 0) {
    status_ = kThreadUnknownError;
    running_ = false;
    thread_ = kNoThread;
    return kThreadUnknownError;
  }
  return kThreadNoError;
}

int Thread::threadLoopEntry(void* user) {
  Thread* const self = static_cast<Thread*>(user);
  self->tid_.store(ovx::getTid(), std::memory_order_relaxed);
  const int32_t ready = self->readyToRun();
  {
    Mutex::Autolock hold(self->lock_);
    self->status_ = ready;
  }
  if (ready == kThreadNoError) {
    while (!self->exitPending()) {
      if (!self->threadLoop()) break;
    }
  }
  self->exitPending_.store(true, std::memory_order_relaxed);
  // Broadcasting under the lock keeps the object alive through the call, because a waiter cannot
  // return from its wait until the unlock.
  self->lock_.lock();
  self->running_ = false;
  self->thread_ = kNoThread;
  self->threadExited_.broadcast();
  self->lock_.unlock();
  // `self` may be gone from here on: the waiter may destroy it.
  return 0;
}

int32_t Thread::requestExitAndWait() {
  {
    Mutex::Autolock hold(lock_);
    // thread_ is compared only while running_ is true, as it holds no valid id otherwise.
    if (running_ && pthread_equal(thread_, pthread_self())) {
      OVX_LOGW("Thread (this=%p): don't call waitForExit() from this Thread object's thread. "
               "It's a guaranteed deadlock!",
               static_cast<void*>(this));
      return kThreadWouldBlock;
    }
  }
  // Called without the lock, so an override may use isRunning, which takes it.
  requestExit();
  Mutex::Autolock hold(lock_);
  while (running_) threadExited_.wait(lock_);
  // Cleared only after the loop has ended, or the thread could miss the request. If nothing was
  // running, the last status comes back without waiting.
  exitPending_.store(false, std::memory_order_relaxed);
  return status_;
}

}  // namespace ovx
