// Java strings to the byte texts the panel client takes, in the charset the
// application chose (GBK or UTF-8), converted by the JVM itself.
#pragma once

#include <jni.h>

#include <string>

namespace ovx {

// The JVM's getBytes(charset) of `s`, as a zero-terminated text. A null
// string, any failure on the way (the Java exception is cleared) or an
// empty result gives an empty text. Never throws a C++ exception either:
// memory running out also gives an empty text.
std::string javaStringBytes(JNIEnv* env, jstring s);

// A converted argument that lives for one native call.
class JavaText {
 public:
  JavaText(JNIEnv* env, jstring s) : bytes_(javaStringBytes(env, s)) {}
  const char* c_str() const { return bytes_.c_str(); }
  int size() const { return static_cast<int>(bytes_.size()); }

 private:
  std::string bytes_;
};

}  // namespace ovx
