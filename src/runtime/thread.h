// Detached thread creation with a replaceable hook, and the base class of
// worker threads.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "ovx/thread.h"
#include "runtime/sync.h"

namespace ovx {

// Status values of Thread.
constexpr int32_t kThreadNoError = 0;
constexpr int32_t kThreadWouldBlock = -11;        // requestExitAndWait from the thread itself
constexpr int32_t kThreadInvalidOperation = -38;  // run while running
constexpr int32_t kThreadUnknownError = INT32_MIN;  // creating the OS thread failed

// Heap record handed to trampoline(): the start of a named or prioritised
// thread.
struct thread_data_t {
  ovx_thread_func_t entryFunction;
  void* userData;
  int32_t priority;
  char* threadName;  // owned copy or nullptr

  // Runs on the new thread: frees the record, applies the priority as the
  // thread's nice value and returns the entry's result.
  static int trampoline(const thread_data_t* t);
};

// Internal twins of the exported functions.
int createRawThreadEtc(ovx_thread_func_t entry, void* user, const char* name, int priority,
                       size_t stackSize, ovx_thread_id_t* threadId);
int createThreadEtc(ovx_thread_func_t entry, void* user, const char* name, int priority,
                    size_t stackSize, ovx_thread_id_t* threadId);
bool createThread(ovx_thread_func_t entry, void* user);
void setCreateThreadFunc(ovx_create_thread_fn func);
ovx_thread_id_t getThreadId();
pid_t getTid();

// Base class of worker threads. run() starts a detached thread that calls
// readyToRun() once and then threadLoop() until it returns false or an exit
// was requested. The destructor neither stops nor waits: a subclass calls
// requestExitAndWait() in its own destructor.
class Thread {
 public:
  // createThreadHook: start through the replaceable hook (createThreadEtc)
  // instead of createRawThreadEtc.
  explicit Thread(bool createThreadHook = true);
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // 0, kThreadInvalidOperation when already running, kThreadUnknownError
  // when the OS thread could not be created.
  virtual int32_t run(const char* name = nullptr, int32_t priority = 0, size_t stackSize = 0);
  // Asks the loop to end after the current threadLoop().
  virtual void requestExit();
  // Called once on the new thread; non-zero ends it without threadLoop().
  virtual int32_t readyToRun();
  // Asks for the exit and waits for the loop's end; the status (result of
  // readyToRun or of run), or kThreadWouldBlock from the thread itself.
  int32_t requestExitAndWait();
  bool exitPending() const { return exitPending_.load(std::memory_order_relaxed); }
  bool isRunning() const;
  pid_t getTid() const { return tid_.load(std::memory_order_relaxed); }

 protected:
  // One turn of the loop; false ends the thread.
  virtual bool threadLoop() = 0;

 private:
  static int threadLoopEntry(void* user);

  const bool canCallHook_;
  pthread_t thread_;  // (pthread_t)-1 while no thread runs
  mutable Mutex lock_;
  Condition threadExited_;
  int32_t status_ = kThreadNoError;
  std::atomic<bool> exitPending_{false};
  bool running_ = false;
  std::atomic<pid_t> tid_{-1};
};

}  // namespace ovx
