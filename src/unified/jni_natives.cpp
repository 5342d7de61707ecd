// Each native saves the environment, converts its Java arguments, calls the
// unified function and copies results back. Handles come back from Java as
// longs: a value that is no open handle is refused by the unified API's
// registry lookup, never dereferenced. Nothing escapes to the JVM: neither
// a C++ exception nor a Java one.
#include "unified/jni_natives.h"

#include "ovx/unified.h"
#include "runtime/log.h"
#include "unified/jni_callback.h"
#include "unified/jni_marshal.h"
#include "unified/jni_state.h"

namespace ovx::unijni {

namespace {

constexpr jint kFailed = -3;  // memory exhausted on the way

template <typename R, typename F>
R guarded(JNIEnv* env, R failed, F&& f) noexcept {
  saveJniEnv(env);
  try {
    return f();
  } catch (...) {
    clearedException(env);
    OVX_LOGE("OvxService native: unexpected failure\n");
    return failed;
  }
}

// A non-zero Java value that cannot be an address stays a bad handle (it
// must not turn into the null that OvxGetLastError reads as "no handle").
bool badJavaHandle(jlong value, void* handle) { return value != 0 && handle == nullptr; }

// An in/out length and a byte buffer: the length element is the capacity
// (never above the array's), the function sets the bytes it produced; that
// many bytes go back, then the length.
template <typename F>
jint lengthResult(JNIEnv* env, jbyteArray buffer, jintArray length, F&& call) {
  JavaByteOut bytes(env, buffer);
  JavaIntInOut len(env, length);
  if (!len.present()) return call(bytes.data(), nullptr);
  int n = bytes.bounded(len.value());
  const int r = call(bytes.data(), &n);
  bytes.store(n);
  len.store(n);
  return r;
}

jlong JNICALL JNI_OvxConnect(JNIEnv* env, jclass, jintArray kind, jstring text) {
  return guarded(env, jlong{0}, [&]() -> jlong {
    JavaIntInOut k(env, kind);
    const JavaUtf t(env, text);
    if (!k.present() || t.failed()) return 0;
    int value = k.value();
    void* handle = OvxConnect(&value, t.get());
    k.store(value);
    return handleToJava(handle);
  });
}

void JNICALL JNI_OvxDisconnect(JNIEnv* env, jclass, jlong handle) {
  guarded(env, 0, [&] {
    void* h = handleFromJava(handle);
    if (h == nullptr) return 0;
    if (OvxDisconnect(h) != OVX_ERR_BAD_HANDLE) callbackHandleClosed(env, h);
    return 0;
  });
}

jint JNICALL JNI_OvxGetLastError(JNIEnv* env, jclass, jlong handle) {
  return guarded(env, kFailed, [&] {
    void* h = handleFromJava(handle);
    if (badJavaHandle(handle, h)) return OVX_ERR_BAD_HANDLE;
    return OvxGetLastError(h);
  });
}

jint JNICALL JNI_OvxSetLockState(JNIEnv* env, jclass, jlong handle, jint lock, jint state) {
  return guarded(env, kFailed,
                 [&] { return OvxSetLockState(handleFromJava(handle), lock, state); });
}

jint JNICALL JNI_OvxGetLockState(JNIEnv* env, jclass, jlong handle, jint lock) {
  return guarded(env, kFailed, [&] { return OvxGetLockState(handleFromJava(handle), lock); });
}

jint JNICALL JNI_OvxGetLockCount(JNIEnv* env, jclass, jlong handle) {
  return guarded(env, kFailed, [&] { return OvxGetLockCount(handleFromJava(handle)); });
}

jint JNICALL JNI_OvxSearchDevices(JNIEnv* env, jclass, jstring linkKind, jstring address,
                                  jbyteArray buffer, jintArray length) {
  return guarded(env, kFailed, [&] {
    const JavaUtf k(env, linkKind), a(env, address);
    if (k.failed() || a.failed()) return kFailed;
    return lengthResult(env, buffer, length, [&](char* data, int* n) {
      return OvxSearchDevices(k.get(), a.get(), data, n);
    });
  });
}

jint JNICALL JNI_OvxGetComPwd(JNIEnv* env, jclass, jlong handle, jbyteArray buffer,
                              jintArray length) {
  return guarded(env, kFailed, [&] {
    return lengthResult(env, buffer, length, [&](char* data, int* n) {
      return OvxGetComPwd(handleFromJava(handle), data, n);
    });
  });
}

jint JNICALL JNI_OvxMobileAtt(JNIEnv* env, jclass, jlong handle, jint type, jstring text,
                              jbyteArray buffer, jintArray length) {
  return guarded(env, kFailed, [&] {
    const JavaUtf t(env, text);
    if (t.failed()) return kFailed;
    return lengthResult(env, buffer, length, [&](char* data, int* n) {
      return OvxMobileAtt(handleFromJava(handle), type, t.get(), data, n);
    });
  });
}

// `size` bytes of the buffer go back, bounded by the array.
jint JNICALL JNI_OvxGetDeviceParam(JNIEnv* env, jclass, jlong handle, jbyteArray buffer,
                                   jint size, jstring names) {
  return guarded(env, kFailed, [&] {
    const JavaUtf n(env, names);
    if (n.failed()) return kFailed;
    JavaByteOut bytes(env, buffer);
    const int room = size < 0 ? size : bytes.bounded(size);
    const int r = OvxGetDeviceParam(handleFromJava(handle), bytes.data(), room, n.get());
    bytes.store(room);
    return r;
  });
}

jint JNICALL JNI_OvxSetDeviceParam(JNIEnv* env, jclass, jlong handle, jstring text) {
  return guarded(env, kFailed, [&] {
    const JavaUtf t(env, text);
    if (t.failed()) return kFailed;
    return OvxSetDeviceParam(handleFromJava(handle), t.get());
  });
}

// The object replaces the kept one for every handle; the C callback goes
// onto this handle. A value that is no open handle keeps nothing.
jint JNICALL JNI_OvxSetCallBack(JNIEnv* env, jclass, jlong handle, jobject callback) {
  return guarded(env, kFailed, [&] {
    void* h = handleFromJava(handle);
    const int r = OvxSetDownloadProcessCallBack(h, ProcessJNICBDownloadProcess);
    if (r == OVX_ERR_BAD_HANDLE) return r;
    if (!keepCallbackObject(env, callback, h)) return kFailed;
    return r;
  });
}

jint JNICALL JNI_OvxResetCallBack(JNIEnv* env, jclass, jlong handle, jobject) {
  return guarded(env, kFailed, [&] {
    const int r = OvxSetDownloadProcessCallBack(handleFromJava(handle), nullptr);
    dropCallbackObject(env);
    return r;
  });
}

jint JNICALL JNI_OvxResetDeviceExt(JNIEnv* env, jclass, jlong handle, jstring text) {
  return guarded(env, kFailed, [&] {
    const JavaUtf t(env, text);
    if (t.failed()) return kFailed;
    void* h = handleFromJava(handle);
    const int r = OvxResetDeviceExt(h, t.get());
    if (r == 1) callbackHandleClosed(env, h);
    return r;
  });
}

#define OVX_NATIVE(name, signature) \
  { const_cast<char*>(#name), const_cast<char*>(signature), reinterpret_cast<void*>(JNI_##name) }

const JNINativeMethod kNatives[] = {
    OVX_NATIVE(OvxConnect, "([ILjava/lang/String;)J"),
    OVX_NATIVE(OvxDisconnect, "(J)V"),
    OVX_NATIVE(OvxGetLastError, "(J)I"),
    OVX_NATIVE(OvxSetLockState, "(JII)I"),
    OVX_NATIVE(OvxGetLockState, "(JI)I"),
    OVX_NATIVE(OvxGetLockCount, "(J)I"),
    OVX_NATIVE(OvxSearchDevices, "(Ljava/lang/String;Ljava/lang/String;[B[I)I"),
    OVX_NATIVE(OvxGetComPwd, "(J[B[I)I"),
    OVX_NATIVE(OvxMobileAtt, "(JILjava/lang/String;[B[I)I"),
    OVX_NATIVE(OvxGetDeviceParam, "(J[BILjava/lang/String;)I"),
    OVX_NATIVE(OvxSetDeviceParam, "(JLjava/lang/String;)I"),
    OVX_NATIVE(OvxSetCallBack, "(JLcom/norvale/coreservice/OvxService$CBInterface;)I"),
    OVX_NATIVE(OvxResetCallBack, "(JLcom/norvale/coreservice/OvxService$CBInterface;)I"),
    OVX_NATIVE(OvxResetDeviceExt, "(JLjava/lang/String;)I"),
};

#undef OVX_NATIVE

}  // namespace

jint registerOvxServiceNatives(JNIEnv* env, jclass cls) {
  return env->RegisterNatives(cls, kNatives, ovxServiceNativeCount());
}

int ovxServiceNativeCount() { return static_cast<int>(sizeof(kNatives) / sizeof(kNatives[0])); }

}  // namespace ovx::unijni
