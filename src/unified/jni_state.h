// Process-wide state of libovx's Java binding: the VM saved at load, the
// JNI environment of the latest native call and a global reference to the
// service class. Java handles: a proxy's address widened to a long with
// sign extension and narrowed back.
#pragma once

#include <jni.h>

namespace ovx::unijni {

constexpr jint kJniVersion = JNI_VERSION_1_4;
constexpr const char kServiceClass[] = "com/norvale/coreservice/OvxService";
constexpr const char kCallbackInterface[] = "com/norvale/coreservice/OvxService$CBInterface";
constexpr const char kProgressMethod[] = "DownloadProcess";
constexpr const char kProgressSignature[] = "(II)V";

void saveJavaVm(JavaVM* vm);
JavaVM* savedJavaVm();
// Kept as the binding's "current environment"; a JNIEnv is valid only on
// its own thread, so calls into Java take the calling thread's from the VM.
void saveJniEnv(JNIEnv* env);
JNIEnv* savedJniEnv();
// Takes a global reference to `cls` (replacing any earlier one).
bool keepServiceClass(JNIEnv* env, jclass cls);
jclass serviceClass();

jlong handleToJava(void* handle);
// The address `value` carries, or null when it cannot be one (a value that
// is no sign-extended address of this build's width).
void* handleFromJava(jlong value);

// Clears a pending Java exception; true when there was one.
inline bool clearedException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

}  // namespace ovx::unijni
