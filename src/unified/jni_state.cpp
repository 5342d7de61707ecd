#include "unified/jni_state.h"

#include <atomic>
#include <cstdint>

namespace ovx::unijni {

namespace {

std::atomic<JavaVM*> gVm{nullptr};
std::atomic<JNIEnv*> gEnv{nullptr};
std::atomic<jclass> gServiceClass{nullptr};

}  // namespace

void saveJavaVm(JavaVM* vm) { gVm.store(vm, std::memory_order_release); }
JavaVM* savedJavaVm() { return gVm.load(std::memory_order_acquire); }

void saveJniEnv(JNIEnv* env) { gEnv.store(env, std::memory_order_relaxed); }
JNIEnv* savedJniEnv() { return gEnv.load(std::memory_order_relaxed); }

bool keepServiceClass(JNIEnv* env, jclass cls) {
  auto global = static_cast<jclass>(env->NewGlobalRef(cls));
  if (global == nullptr) return false;
  jclass old = gServiceClass.exchange(global, std::memory_order_acq_rel);
  if (old != nullptr) env->DeleteGlobalRef(old);
  return true;
}

jclass serviceClass() { return gServiceClass.load(std::memory_order_acquire); }

jlong handleToJava(void* handle) {
  return static_cast<jlong>(reinterpret_cast<intptr_t>(handle));
}

// On the 32-bit targets a value whose high half is not the sign of its low
// half is no handle of ours: narrowing it would alias the handle it ends in.
void* handleFromJava(jlong value) {
  const auto address = static_cast<intptr_t>(value);
  return static_cast<jlong>(address) == value ? reinterpret_cast<void*>(address) : nullptr;
}

}  // namespace ovx::unijni
