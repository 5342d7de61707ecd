// Loading libovx into a Java VM: the natives go onto the service class.
// (The Bluetooth module of libovx has no Java binding: nothing else is
// bound here.)
#include <jni.h>

#include "runtime/log.h"
#include "unified/jni_natives.h"
#include "unified/jni_state.h"

namespace ovx::unijni {

namespace {

// The service class as a local reference, or null (exception cleared).
jclass findServiceClass(JNIEnv* env) {
  jclass cls = env->FindClass(kServiceClass);
  if (clearedException(env) || cls == nullptr) {
    OVX_LOGE("class %s not found\n", kServiceClass);
    return nullptr;
  }
  return cls;
}

jint onLoad(JavaVM* vm) {
  saveJavaVm(vm);
  void* raw = nullptr;
  if (vm->GetEnv(&raw, kJniVersion) != JNI_OK || raw == nullptr) return -1;
  auto* env = static_cast<JNIEnv*>(raw);
  saveJniEnv(env);
  jclass cls = findServiceClass(env);
  if (cls == nullptr) return -1;
  const jint r = registerOvxServiceNatives(env, cls);
  env->DeleteLocalRef(cls);
  if (r < 0) {
    clearedException(env);
    OVX_LOGE("registering the natives of %s failed\n", kServiceClass);
    return -1;
  }
  cls = findServiceClass(env);
  if (cls == nullptr) return -1;
  const bool kept = keepServiceClass(env, cls);
  env->DeleteLocalRef(cls);
  return kept ? kJniVersion : -1;
}

}  // namespace

}  // namespace ovx::unijni

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  try {
    return ovx::unijni::onLoad(vm);
  } catch (...) {
    return -1;
  }
}
