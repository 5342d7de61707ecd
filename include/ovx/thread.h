/* Detached POSIX threads with an optional name, nice value and stack size,
   and the replaceable hook through which threads are created. */
#ifndef OVX_THREAD_H
#define OVX_THREAD_H

#include <pthread.h>
#include <stddef.h>
#include <sys/types.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "ovx/export.h"

OVX_BEGIN_DECLS

/* Thread entry: takes the user argument, returns int. */
typedef int (*ovx_thread_func_t)(void* user);
typedef pthread_t ovx_thread_id_t;
/* Signature of ovxCreateRawThreadEtc and of the creation hook. */
typedef int (*ovx_create_thread_fn)(ovx_thread_func_t entry, void* user, const char* name,
                                    int priority, size_t stackSize, ovx_thread_id_t* threadId);

/* Starts a detached thread. A name or a non-zero priority routes the start
   through a trampoline that applies the priority as the thread's nice value
   (the name is not given to the OS thread). stackSize 0: default. threadId
   may be null. 1 on success, 0 on failure. */
OVX_API int ovxCreateRawThreadEtc(ovx_thread_func_t entry, void* user, const char* name,
                                  int priority, size_t stackSize, ovx_thread_id_t* threadId);
/* Forwards to the current hook (initially ovxCreateRawThreadEtc). */
OVX_API int ovxCreateThreadEtc(ovx_thread_func_t entry, void* user, const char* name,
                               int priority, size_t stackSize, ovx_thread_id_t* threadId);
/* ovxCreateThreadEtc(entry, user, "ovx:unnamed_thread", 0, 0, NULL) != 0. */
OVX_API bool ovxCreateThread(ovx_thread_func_t entry, void* user);
/* Replaces the hook for later ovxCreateThreadEtc calls; meant to be set once
   before threads are created. NULL restores ovxCreateRawThreadEtc. */
OVX_API void SetCreateThreadFunc(ovx_create_thread_fn func);
OVX_API ovx_thread_id_t ovxGetThreadId(void);
OVX_API pid_t ovxGetTid(void);

OVX_END_DECLS

#endif
