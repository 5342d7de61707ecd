#include "unified/jni_callback.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "runtime/log.h"
#include "unified/jni_state.h"

namespace ovx::unijni {

namespace {

// Guards the references and the cache: a progress report on one thread may
// meet a reset on another. No Java method runs under it (a callback may
// reset the callback).
struct CallbackState {
  std::mutex mu;
  jobject object = nullptr;  // global
  jclass cls = nullptr;      // global, cached on first use
  jmethodID method = nullptr;
  std::vector<void*> handles;  // the C callback is installed on these
};

CallbackState& state() {
  static CallbackState s;
  return s;
}

// Deletes the kept references; with the lock held.
void dropLocked(JNIEnv* env, CallbackState& s) {
  if (s.object != nullptr) env->DeleteGlobalRef(s.object);
  if (s.cls != nullptr) env->DeleteGlobalRef(s.cls);
  s.object = nullptr;
  s.cls = nullptr;
  s.method = nullptr;
}

// The method to call, looked up through `env` on first use; null when a
// lookup fails (the Java exception is cleared). With the lock held.
jmethodID methodLocked(JNIEnv* env, CallbackState& s) {
  if (s.method != nullptr) return s.method;
  jclass cls = env->GetObjectClass(s.object);
  if (cls == nullptr) {
    clearedException(env);
    return nullptr;
  }
  jmethodID method = env->GetMethodID(cls, kProgressMethod, kProgressSignature);
  if (method == nullptr) {
    clearedException(env);
    env->DeleteLocalRef(cls);
    return nullptr;
  }
  s.cls = static_cast<jclass>(env->NewGlobalRef(cls));
  env->DeleteLocalRef(cls);
  if (s.cls == nullptr) return nullptr;
  s.method = method;
  return method;
}

// The calling thread's environment; `attached` tells whether this call
// attached the thread (it must detach it).
JNIEnv* threadEnv(JavaVM* vm, bool* attached) {
  *attached = false;
  void* env = nullptr;
  const jint r = vm->GetEnv(&env, kJniVersion);
  if (r == JNI_OK) return static_cast<JNIEnv*>(env);
  if (r != JNI_EDETACHED) return nullptr;
  JNIEnv* attachedEnv = nullptr;
  if (vm->AttachCurrentThread(reinterpret_cast<void**>(&attachedEnv), nullptr) != JNI_OK)
    return nullptr;
  *attached = true;
  return attachedEnv;
}

void report(JNIEnv* env, int phase, int value) {
  CallbackState& s = state();
  jobject target = nullptr;
  jmethodID method = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.object == nullptr) return;
    method = methodLocked(env, s);
    if (method == nullptr) return;
    target = env->NewLocalRef(s.object);
  }
  if (target == nullptr) return;
  env->CallVoidMethod(target, method, static_cast<jint>(phase), static_cast<jint>(value));
  if (clearedException(env)) OVX_LOGW("DownloadProcess raised an exception\n");
  env->DeleteLocalRef(target);
}

}  // namespace

bool keepCallbackObject(JNIEnv* env, jobject object, void* handle) {
  jobject global = nullptr;
  if (object != nullptr) {
    global = env->NewGlobalRef(object);
    if (global == nullptr) return false;
  }
  CallbackState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  dropLocked(env, s);
  s.object = global;
  if (handle != nullptr && std::find(s.handles.begin(), s.handles.end(), handle) == s.handles.end())
    s.handles.push_back(handle);
  return true;
}

void dropCallbackObject(JNIEnv* env) {
  CallbackState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  dropLocked(env, s);
  s.handles.clear();
}

void callbackHandleClosed(JNIEnv* env, void* handle) {
  CallbackState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  const auto it = std::find(s.handles.begin(), s.handles.end(), handle);
  if (it == s.handles.end()) return;
  s.handles.erase(it);
  if (s.handles.empty()) dropLocked(env, s);
}

bool hasCallbackObject() {
  CallbackState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.object != nullptr;
}

}  // namespace ovx::unijni

extern "C" void ProcessJNICBDownloadProcess(int phase, int value) {
  using namespace ovx::unijni;
  JavaVM* vm = savedJavaVm();
  if (vm == nullptr || !hasCallbackObject()) return;
  bool attached = false;
  JNIEnv* env = threadEnv(vm, &attached);
  if (env == nullptr) return;
  try {
    report(env, phase, value);
  } catch (...) {
    // memory exhausted: the report is lost
  }
  if (attached) vm->DetachCurrentThread();
}
