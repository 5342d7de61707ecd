// Exported thread functions: thin wrappers over the internal ones.
#include "ovx/thread.h"

#include "runtime/thread.h"

// Forwards each exported call with its arguments unchanged to the function in namespace ovx, where
// hook choice, cleanup and failure values are decided.
int ovxCreateRawThreadEtc(ovx_thread_func_t entry, void* user, const char* name, int priority,
                          size_t stackSize, ovx_thread_id_t* threadId) {
  return ovx::createRawThreadEtc(entry, user, name, priority, stackSize, threadId);
}

// Goes through the replaceable hook, which ovxCreateRawThreadEtc bypasses.
int ovxCreateThreadEtc(ovx_thread_func_t entry, void* user, const char* name, int priority,
                       size_t stackSize, ovx_thread_id_t* threadId) {
  return ovx::createThreadEtc(entry, user, name, priority, stackSize, threadId);
}

bool ovxCreateThread(ovx_thread_func_t entry, void* user) { return ovx::createThread(entry, user); }

// Passing null restores the raw creator.
void SetCreateThreadFunc(ovx_create_thread_fn func) { ovx::setCreateThreadFunc(func); }

ovx_thread_id_t ovxGetThreadId(void) { return ovx::getThreadId(); }

pid_t ovxGetTid(void) { return ovx::getTid(); }
