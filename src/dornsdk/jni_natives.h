// The eighteen native methods of com.norvale.android.dornsdk.DornSDK.
#pragma once

#include <jni.h>

namespace ovx {

constexpr const char kDornSdkClass[] = "com/norvale/android/dornsdk/DornSDK";

// Registers the natives on `cls`; the result of RegisterNatives.
jint registerDornSdkNatives(JNIEnv* env, jclass cls);
// How many there are.
int dornSdkNativeCount();

}  // namespace ovx
