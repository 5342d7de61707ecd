#include "unified/jni_marshal.h"

#include "unified/jni_state.h"

namespace ovx::unijni {

JavaUtf::JavaUtf(JNIEnv* env, jstring s) : env_(env), string_(s) {
  if (s == nullptr) return;
  chars_ = env->GetStringUTFChars(s, nullptr);
  if (chars_ == nullptr) {
    clearedException(env);
    failed_ = true;
  }
}

JavaUtf::~JavaUtf() {
  if (chars_ != nullptr) env_->ReleaseStringUTFChars(string_, chars_);
}

JavaIntInOut::JavaIntInOut(JNIEnv* env, jintArray array) : env_(env), array_(array) {
  if (array == nullptr || env->GetArrayLength(array) < 1) return;
  elements_ = env->GetIntArrayElements(array, nullptr);
  if (elements_ == nullptr) clearedException(env);
}

JavaIntInOut::~JavaIntInOut() {
  if (elements_ != nullptr) env_->ReleaseIntArrayElements(array_, elements_, JNI_ABORT);
}

void JavaIntInOut::store(int v) {
  if (!present()) return;
  const jint value = v;
  env_->SetIntArrayRegion(array_, 0, 1, &value);
  clearedException(env_);
}

JavaByteOut::JavaByteOut(JNIEnv* env, jbyteArray array) : env_(env), array_(array) {
  if (array == nullptr) return;
  const jsize n = env->GetArrayLength(array);
  if (n <= 0) return;
  elements_ = env->GetByteArrayElements(array, nullptr);
  if (elements_ == nullptr) {
    clearedException(env);
    return;
  }
  length_ = n;
}

JavaByteOut::~JavaByteOut() {
  if (elements_ != nullptr) env_->ReleaseByteArrayElements(array_, elements_, JNI_ABORT);
}

int JavaByteOut::bounded(int requested) const {
  if (requested < 0) return 0;
  return requested < length_ ? requested : length_;
}

void JavaByteOut::store(int count) {
  const int n = bounded(count);
  if (n == 0 || elements_ == nullptr) return;
  env_->SetByteArrayRegion(array_, 0, n, elements_);
  clearedException(env_);
}

}  // namespace ovx::unijni
