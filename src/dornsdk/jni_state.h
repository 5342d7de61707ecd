// Process-wide state of the Java binding: the VM saved at load, the JNI
// environment of the latest native call, and the charset flag for Java
// string conversion.
#pragma once

#include <jni.h>

namespace ovx {

constexpr jint kDornJniVersion = JNI_VERSION_1_4;

void saveJavaVm(JavaVM* vm);
JavaVM* savedJavaVm();

// Stored at load and at the start of every native call. The Bluetooth
// bridge does not use it: a JNIEnv is valid only on its own thread, so the
// bridge asks the VM for the calling thread's.
void saveJniEnv(JNIEnv* env);
JNIEnv* savedJniEnv();

// 0: Java strings become UTF-8 bytes; any other value: GBK bytes.
void setCharsetFlag(int flag);
int charsetFlag();

}  // namespace ovx
