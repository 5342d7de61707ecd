// Each native saves the environment, converts its Java strings, calls the
// panel client's internal function and copies results into the Java
// arrays. Nothing escapes to the JVM: neither a C++ exception (memory
// running out gives -3, or a 0 handle) nor a Java one.
#include "dornsdk/jni_natives.h"

#include <cstdint>

#include "dorn/dorn_commands.h"
#include "dorn/dorn_handle.h"
#include "dorn/dorn_param.h"
#include "dorn/dorn_rtlog.h"
#include "dorn/dorn_search.h"
#include "dorn/dorn_table_data.h"
#include "dornsdk/jni_arrays.h"
#include "dornsdk/jni_handles.h"
#include "dornsdk/jni_refs.h"
#include "dornsdk/jni_state.h"
#include "dornsdk/jni_strings.h"
#include "dornsdk/table_struct.h"

namespace ovx {

namespace {

// dornGetDeviceData also returns this code when the buffer is too small for its request, so the
// value alone does not tell Java which of the two happened.
constexpr jint kNoMemory = ERR_BUFFER_NOT_ENOUGH;

// Runs the body of a native and turns any C++ exception into the value given as failed. That value
// also fixes the return type, which is why DORNConnect passes a jlong zero.
template <typename R, typename F>
R guarded(JNIEnv* env, R failed, F&& f) noexcept {
  saveJniEnv(env);
  try {
    return f();
  } catch (...) {
    // A Java exception may be pending as well; left in place, it would be thrown in Java as soon
    // as the native returns.
    if (env != nullptr) clearedException(env);
    return failed;
  }
}

// Keeps the low 32 bits of a Java long: 0x100000005 becomes 5, and -1 stays -1.
int lowHalf(jlong v) {
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// A text result: the length element is the buffer size; afterwards it holds
// the length of the text, and that many bytes go back to Java.
template <typename F>
jint textResult(JNIEnv* env, jbyteArray buffer, jintArray length, F&& call) {
  JavaBytes bytes(env, buffer);
  JavaLength len(env, length);
  // With a length element of 1000 and an array of 500 bytes the call sees 500. A missing length
  // array gives a size of 0, and a null byte array gives a null data pointer.
  const int size = bytes.sizeFor(len.value());
  const int r = call(bytes.data(), size);
  // Measured after failed calls too, from whatever the copy holds then. For the text "abc" the
  // element becomes 3 and three bytes go back, without the terminator.
  const int n = bytes.textLength(size);
  len.store(n);
  bytes.copyBack(n);
  return r;
}

// A byte result: the called function sets the length element itself.
template <typename F>
jint byteResult(JNIEnv* env, jbyteArray buffer, jintArray length, F&& call) {
  JavaBytes bytes(env, buffer);
  JavaLength len(env, length);
  // Carries the room into the call and the byte count out of it. The count cannot be measured as
  // in textResult, because a zero byte may be part of the data. If the call leaves it untouched,
  // the whole room is copied back.
  int n = bytes.sizeFor(len.value());
  const int r = call(bytes.data(), &n);
  bytes.copyBack(n);
  len.store(n);
  return r;
}

// Saves the environment itself because it does not go through guarded.
void JNICALL DORNSetCharset(JNIEnv* env, jclass, jint flag) {
  saveJniEnv(env);
  setCharsetFlag(flag);
}

jlong JNICALL DORNConnect(JNIEnv* env, jclass, jstring connection) {
  return guarded(env, jlong{0}, [&] {
    const JavaText text(env, connection);
    return handleToJava(dornSdkConnect(text.c_str()));
  });
}

void JNICALL DORNDisconnect(JNIEnv* env, jclass, jlong handle) {
  guarded(env, 0, [&] {
    dornSdkDisconnect(handleFromJava(handle));
    return 0;
  });
}

jint JNICALL DORNGetDeviceData(JNIEnv* env, jclass, jlong handle, jbyteArray buffer,
                               jintArray length, jstring table, jstring fields, jstring filter,
                               jstring options) {
  return guarded(env, kNoMemory, [&] {
    const JavaText t(env, table), f(env, fields), w(env, filter), o(env, options);
    return textResult(env, buffer, length, [&](char* data, int size) {
      const HandleRef ref = liveHandle(handle);
      return dornGetDeviceData(ref.get(), data, size, t.c_str(), f.c_str(), w.c_str(),
                               o.c_str());
    });
  });
}

jint JNICALL DORNGetDeviceDataCount(JNIEnv* env, jclass, jlong handle, jstring table,
                                    jstring filter, jstring ignored) {
  return guarded(env, kNoMemory, [&] {
    const JavaText t(env, table), w(env, filter), unused(env, ignored);
    const HandleRef ref = liveHandle(handle);
    return dornGetDeviceDataCount(ref.get(), t.c_str(), w.c_str());
  });
}

jint JNICALL DORNControlDevice(JNIEnv* env, jclass, jlong handle, jlong operation, jlong p1,
                               jlong p2, jlong p3, jlong p4, jstring options) {
  return guarded(env, kNoMemory, [&] {
    const JavaText o(env, options);
    const HandleRef ref = liveHandle(handle);
    return dornControlDevice(ref.get(), lowHalf(operation), lowHalf(p1), lowHalf(p2),
                             lowHalf(p3), lowHalf(p4), o.c_str());
  });
}

jint JNICALL DORNSetDeviceData(JNIEnv* env, jclass, jlong handle, jstring table, jstring rows,
                               jstring ignored) {
  return guarded(env, kNoMemory, [&] {
    const JavaText t(env, table), r(env, rows), unused(env, ignored);
    const HandleRef ref = liveHandle(handle);
    return dornSetDeviceData(ref.get(), t.c_str(), r.c_str());
  });
}

jint JNICALL DORNDeleteDeviceData(JNIEnv* env, jclass, jlong handle, jstring table, jstring rows,
                                  jstring ignored) {
  return guarded(env, kNoMemory, [&] {
    const JavaText t(env, table), r(env, rows), unused(env, ignored);
    const HandleRef ref = liveHandle(handle);
    return dornDeleteDeviceData(ref.get(), t.c_str(), r.c_str());
  });
}

jint JNICALL DORNGetDeviceParam(JNIEnv* env, jclass, jlong handle, jbyteArray buffer,
                                jintArray length, jstring names) {
  return guarded(env, kNoMemory, [&] {
    const JavaText n(env, names);
    return textResult(env, buffer, length, [&](char* data, int size) {
      const HandleRef ref = liveHandle(handle);
      return dornGetDeviceParam(ref.get(), data, size, n.c_str());
    });
  });
}

jint JNICALL DORNSetDeviceParam(JNIEnv* env, jclass, jlong handle, jstring text) {
  return guarded(env, kNoMemory, [&] {
    const JavaText t(env, text);
    const HandleRef ref = liveHandle(handle);
    return dornSetDeviceParam(ref.get(), t.c_str());
  });
}

// Works without a connection: no handle is taken, and the search is described by the two strings
// alone.
jint JNICALL DORNSearchDevice(JNIEnv* env, jclass, jstring commType, jstring address,
                              jbyteArray buffer, jintArray length) {
  return guarded(env, kNoMemory, [&] {
    const JavaText c(env, commType), a(env, address);
    return byteResult(env, buffer, length, [&](char* data, int* n) {
      return dornSdkSearchDevice(c.c_str(), a.c_str(), data, n);
    });
  });
}

jint JNICALL DORNGetRTLog(JNIEnv* env, jclass, jlong handle, jbyteArray buffer,
                          jintArray length) {
  return guarded(env, kNoMemory, [&] {
    return textResult(env, buffer, length, [&](char* data, int size) {
      const HandleRef ref = liveHandle(handle);
      return dornSdkGetRtLog(ref.get(), data, size);
    });
  });
}

jint JNICALL DORNModifyIPAddress(JNIEnv* env, jclass, jstring commType, jstring address,
                                 jstring settings) {
  return guarded(env, kNoMemory, [&] {
    const JavaText c(env, commType), a(env, address), s(env, settings);
    // The settings are passed together with their length, unlike the other two strings, which go
    // as plain C strings.
    return dornSdkModifyIpAddress(c.c_str(), a.c_str(), s.c_str(), s.size());
  });
}

jint JNICALL DORNGetDeviceFileData(JNIEnv* env, jclass, jlong handle, jbyteArray buffer,
                                   jintArray length, jstring file, jstring options) {
  return guarded(env, kNoMemory, [&] {
    const JavaText f(env, file), o(env, options);
    return byteResult(env, buffer, length, [&](char* data, int* n) {
      const HandleRef ref = liveHandle(handle);
      return dornGetDeviceFileData(ref.get(), data, n, f.c_str(), o.c_str());
    });
  });
}

// A count beyond the array would read past the Java data: refused.
jint JNICALL DORNSetDeviceFileData(JNIEnv* env, jclass, jlong handle, jstring file,
                                   jbyteArray data, jint count, jstring ignored) {
  return guarded(env, kNoMemory, [&] {
    const JavaText f(env, file), unused(env, ignored);
    JavaBytes bytes(env, data);
    if (count > bytes.capacity()) return static_cast<int>(ERR_CMD_DATA_PARA_ERROR);
    const HandleRef ref = liveHandle(handle);
    return dornSetDeviceFileData(ref.get(), f.c_str(), bytes.data(), count);
  });
}

jint JNICALL DornLastError(JNIEnv* env, jclass) {
  return guarded(env, kNoMemory, [] { return dornSdkLastError(); });
}

jint JNICALL DORNGetTableStruct(JNIEnv* env, jclass, jlong handle, jbyteArray buffer,
                                jintArray length) {
  return guarded(env, kNoMemory, [&] {
    return textResult(env, buffer, length, [&](char* data, int size) {
      const HandleRef ref = liveHandle(handle);
      return dornSdkGetTableStruct(ref.get(), data,
                                   size < 0 ? 0u : static_cast<unsigned>(size));
    });
  });
}

jint JNICALL DORNSetTableStruct(JNIEnv* env, jclass, jlong handle, jstring text) {
  return guarded(env, kNoMemory, [&] {
    const JavaText t(env, text);
    const HandleRef ref = liveHandle(handle);
    return dornSdkSetTableStruct(ref.get(), t.c_str());
  });
}

#define OVX_NATIVE(name, sig, fn) \
  JNINativeMethod { const_cast<char*>(name), const_cast<char*>(sig), reinterpret_cast<void*>(fn) }

// Each row ties a Java method name and signature to its function. "(J[B[I)I" stands for a long, a
// byte array and an int array returning an int, which matches the parameters of DORNGetRTLog after
// the environment and class.
const JNINativeMethod kNatives[] = {
    OVX_NATIVE("SetCharset", "(I)V", DORNSetCharset),
    OVX_NATIVE("Connect", "(Ljava/lang/String;)J", DORNConnect),
    OVX_NATIVE("Disconnect", "(J)V", DORNDisconnect),
    OVX_NATIVE("GetDeviceData",
               "(J[B[ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I",
               DORNGetDeviceData),
    OVX_NATIVE("GetDeviceDataCount", "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;)I",
               DORNGetDeviceDataCount),
    OVX_NATIVE("ControlDevice", "(JJJJJJLjava/lang/String;)I", DORNControlDevice),
    OVX_NATIVE("SetDeviceData", "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;)I",
               DORNSetDeviceData),
    OVX_NATIVE("DeleteDeviceData", "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;)I",
               DORNDeleteDeviceData),
    OVX_NATIVE("GetDeviceParam", "(J[B[ILjava/lang/String;)I", DORNGetDeviceParam),
    OVX_NATIVE("SetDeviceParam", "(JLjava/lang/String;)I", DORNSetDeviceParam),
    OVX_NATIVE("SearchDevice", "(Ljava/lang/String;Ljava/lang/String;[B[I)I", DORNSearchDevice),
    OVX_NATIVE("GetRTLog", "(J[B[I)I", DORNGetRTLog),
    OVX_NATIVE("ModifyIPAddress", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I",
               DORNModifyIPAddress),
    OVX_NATIVE("GetDeviceFileData", "(J[B[ILjava/lang/String;Ljava/lang/String;)I",
               DORNGetDeviceFileData),
    OVX_NATIVE("SetDeviceFileData", "(JLjava/lang/String;[BILjava/lang/String;)I",
               DORNSetDeviceFileData),
    OVX_NATIVE("DornLastError", "()I", DornLastError),
    OVX_NATIVE("GetTableStruct", "(J[B[I)I", DORNGetTableStruct),
    OVX_NATIVE("SetTableStruct", "(JLjava/lang/String;)I", DORNSetTableStruct),
};

#undef OVX_NATIVE

}  // namespace

// Returns 0 on success and a negative value on failure. Registration fails when the class lacks a
// native method with one of the listed names and signatures, so the table and the Java class have
// to change together.
jint registerDornSdkNatives(JNIEnv* env, jclass cls) {
  return env->RegisterNatives(cls, kNatives, dornSdkNativeCount());
}

// Derived from the table, so a row added or removed there changes the registered count by itself.
int dornSdkNativeCount() { return static_cast<int>(sizeof kNatives / sizeof kNatives[0]); }

}  // namespace ovx
