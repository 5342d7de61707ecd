// Small JNI helpers: scoped local references and exception clearing. The
// natives run whole panel exchanges inside one call, so every local
// reference made in a loop is released at once.
#pragma once

#include <jni.h>

namespace ovx {

// Clears a pending Java exception; true when there was one.
inline bool clearedException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

class LocalRef {
 public:
  LocalRef(JNIEnv* env, jobject ref) : env_(env), ref_(ref) {}
  ~LocalRef() {
    if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
  }
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;
  jobject get() const { return ref_; }

 private:
  JNIEnv* env_;
  jobject ref_;
};

}  // namespace ovx
