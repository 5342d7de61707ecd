// Java arguments of one native call: strings read as modified UTF-8, an
// int[] whose element 0 carries an in/out value, and a byte[] output
// buffer. Array elements are taken with Get<Type>ArrayElements, results go
// back with Set<Type>ArrayRegion, and the elements are released without
// copy-back (JNI_ABORT). Nothing is ever read or written past what the
// Java array holds.
#pragma once

#include <jni.h>

namespace ovx::unijni {

class JavaUtf {
 public:
  JavaUtf(JNIEnv* env, jstring s);
  ~JavaUtf();
  JavaUtf(const JavaUtf&) = delete;
  JavaUtf& operator=(const JavaUtf&) = delete;
  // The text, null for a null string.
  const char* get() const { return chars_; }
  // The string was given but could not be read (memory exhausted).
  bool failed() const { return failed_; }

 private:
  JNIEnv* env_;
  jstring string_;
  const char* chars_ = nullptr;
  bool failed_ = false;
};

class JavaIntInOut {
 public:
  JavaIntInOut(JNIEnv* env, jintArray array);
  ~JavaIntInOut();
  JavaIntInOut(const JavaIntInOut&) = delete;
  JavaIntInOut& operator=(const JavaIntInOut&) = delete;
  // An array with at least one element was given and could be read.
  bool present() const { return elements_ != nullptr; }
  int value() const { return present() ? elements_[0] : 0; }
  // Writes element 0.
  void store(int v);

 private:
  JNIEnv* env_;
  jintArray array_;
  jint* elements_ = nullptr;
};

class JavaByteOut {
 public:
  JavaByteOut(JNIEnv* env, jbyteArray array);
  ~JavaByteOut();
  JavaByteOut(const JavaByteOut&) = delete;
  JavaByteOut& operator=(const JavaByteOut&) = delete;
  // The elements, null for a null or empty array.
  char* data() const { return reinterpret_cast<char*>(elements_); }
  int length() const { return length_; }
  // `requested` bounded by the array: never above its length, never below 0.
  int bounded(int requested) const;
  // Writes the first `count` bytes (bounded) back into the array.
  void store(int count);

 private:
  JNIEnv* env_;
  jbyteArray array_;
  jbyte* elements_ = nullptr;
  int length_ = 0;
};

}  // namespace ovx::unijni
