// The download progress callback into Java. One Java object serves the
// whole process (held by a global reference); the C callback
// ProcessJNICBDownloadProcess is installed per handle. A progress report
// calls the object's DownloadProcess(int, int) through the calling thread's
// own environment: a thread the VM does not know is attached for the call
// and detached afterwards. The object is released when the callback is
// reset, and when the last handle it was installed on is closed.
#pragma once

#include <jni.h>

namespace ovx::unijni {

// Keeps a global reference to `object` (null: none) in place of the kept
// one, and clears the cached class and method id. `handle` is one the C
// callback is now installed on. False when no reference could be taken.
bool keepCallbackObject(JNIEnv* env, jobject object, void* handle);
// Drops the kept object and the cache; no handle counts as installed.
void dropCallbackObject(JNIEnv* env);
// `handle` was closed: when no installed handle is left, the kept object
// is dropped.
void callbackHandleClosed(JNIEnv* env, void* handle);
// True while an object is kept (for tests).
bool hasCallbackObject();

}  // namespace ovx::unijni

// The C progress callback handed to the unified API.
extern "C" void ProcessJNICBDownloadProcess(int phase, int value);
