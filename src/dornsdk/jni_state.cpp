/*
 * Keeps three independent process-wide values in atomics, so a thread reads each one whole without
 * a lock, while relaxed order promises nothing about other memory written before a store.
 */
#include "dornsdk/jni_state.h"

#include <atomic>

namespace ovx {

namespace {

std::atomic<JavaVM*> gVm{nullptr};
std::atomic<JNIEnv*> gEnv{nullptr};
std::atomic<int> gCharset{0};

}  // namespace

void saveJavaVm(JavaVM* vm) { gVm.store(vm, std::memory_order_relaxed); }
JavaVM* savedJavaVm() { return gVm.load(std::memory_order_relaxed); }

void saveJniEnv(JNIEnv* env) { gEnv.store(env, std::memory_order_relaxed); }
JNIEnv* savedJniEnv() { return gEnv.load(std::memory_order_relaxed); }

void setCharsetFlag(int flag) { gCharset.store(flag, std::memory_order_relaxed); }
int charsetFlag() { return gCharset.load(std::memory_order_relaxed); }

}  // namespace ovx
