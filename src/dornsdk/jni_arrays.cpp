/*
 * Moves array contents between Java and native memory by copying, so native changes reach Java
 * only through copyBack and store. A null, empty or unreadable array becomes an empty buffer or an
 * absent length, and exceptions raised by the copies are cleared.
 */
#include "dornsdk/jni_arrays.h"

#include <cstring>

#include "dornsdk/jni_refs.h"

namespace ovx {

JavaBytes::JavaBytes(JNIEnv* env, jbyteArray array) : env_(env), array_(array) {
  if (array == nullptr) return;
  const jsize n = env->GetArrayLength(array);
  if (n <= 0) return;
  bytes_.resize(static_cast<size_t>(n));
  env->GetByteArrayRegion(array, 0, n, reinterpret_cast<jbyte*>(bytes_.data()));
  if (clearedException(env)) bytes_.clear();
}

int JavaBytes::sizeFor(int requested) const {
  return requested > capacity() ? capacity() : requested;
}

int JavaBytes::textLength(int size) const {
  if (size <= 0 || bytes_.empty()) return 0;
  // Bounds the scan, so text without a terminator counts as filling the whole limit.
  const size_t limit = static_cast<size_t>(size < capacity() ? size : capacity());
  return static_cast<int>(strnlen(bytes_.data(), limit));
}

void JavaBytes::copyBack(int count) {
  if (count <= 0 || bytes_.empty()) return;
  const jsize n = count < capacity() ? count : capacity();
  env_->SetByteArrayRegion(array_, 0, n, reinterpret_cast<const jbyte*>(bytes_.data()));
  clearedException(env_);
}

JavaLength::JavaLength(JNIEnv* env, jintArray array) : env_(env), array_(array) {
  if (array == nullptr || env->GetArrayLength(array) < 1) return;
  jint v = 0;
  env->GetIntArrayRegion(array, 0, 1, &v);
  if (clearedException(env)) return;
  // Set only after a successful read, which makes store do nothing for a null or empty array.
  present_ = true;
  value_ = v;
}

void JavaLength::store(int v) {
  if (!present_) return;
  const jint value = v;
  env_->SetIntArrayRegion(array_, 0, 1, &value);
  clearedException(env_);
}

}  // namespace ovx
