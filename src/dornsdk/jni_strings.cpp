/*
 * Converts a Java string by calling its getBytes through JNI, checking and clearing any exception
 * after each step that can raise one, because most JNI calls must not run with one pending.
 */
#include "dornsdk/jni_strings.h"

#include "dornsdk/jni_refs.h"
#include "dornsdk/jni_state.h"

namespace ovx {

namespace {

std::string bytesOf(JNIEnv* env, jstring s) {
  LocalRef stringClass(env, env->FindClass("java/lang/String"));
  if (clearedException(env) || stringClass.get() == nullptr) return {};
  jmethodID getBytes = env->GetMethodID(static_cast<jclass>(stringClass.get()), "getBytes",
                                        "(Ljava/lang/String;)[B");
  if (clearedException(env) || getBytes == nullptr) return {};
  // The flag is read on each conversion, so a change made with setCharsetFlag applies from the
  // next string on.
  LocalRef charset(env, env->NewStringUTF(charsetFlag() != 0 ? "GBK" : "UTF-8"));
  if (clearedException(env) || charset.get() == nullptr) return {};
  LocalRef array(env, env->CallObjectMethod(s, getBytes, charset.get()));
  if (clearedException(env) || array.get() == nullptr) return {};
  auto* bytes = static_cast<jbyteArray>(array.get());
  const jsize n = env->GetArrayLength(bytes);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  env->GetByteArrayRegion(bytes, 0, n, reinterpret_cast<jbyte*>(&out[0]));
  if (clearedException(env)) return {};
  return out;
}

}  // namespace

std::string javaStringBytes(JNIEnv* env, jstring s) {
  if (env == nullptr || s == nullptr) return {};
  // Building the std::string can throw, and a C++ exception must not unwind into the Java VM's
  // frames.
  try {
    return bytesOf(env, s);
  } catch (...) {
    return {};
  }
}

}  // namespace ovx
