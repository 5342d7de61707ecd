// Java result arrays for one native call: a byte array copied into native
// memory and written back in part, and element 0 of a length array. The
// panel client never sees more room than the Java array really has.
#pragma once

#include <jni.h>

#include <vector>

namespace ovx {

class JavaBytes {
 public:
  // Copies the array's contents (a null array gives no buffer).
  JavaBytes(JNIEnv* env, jbyteArray array);
  JavaBytes(const JavaBytes&) = delete;
  JavaBytes& operator=(const JavaBytes&) = delete;

  char* data() { return bytes_.empty() ? nullptr : bytes_.data(); }
  int capacity() const { return static_cast<int>(bytes_.size()); }
  // The size to hand the client for a requested one: never above the
  // array's length; a negative request passes unchanged.
  int sizeFor(int requested) const;
  // Length of the zero-terminated text at the start, within `size` bytes.
  int textLength(int size) const;
  // Writes the first `count` bytes back into the Java array (bounded).
  void copyBack(int count);

 private:
  JNIEnv* env_;
  jbyteArray array_;
  std::vector<char> bytes_;
};

class JavaLength {
 public:
  JavaLength(JNIEnv* env, jintArray array);
  bool present() const { return present_; }
  // Element 0, or 0 without one.
  int value() const { return value_; }
  void store(int v);

 private:
  JNIEnv* env_;
  jintArray array_;
  bool present_ = false;
  int value_ = 0;
};

}  // namespace ovx
