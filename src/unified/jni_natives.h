// The fourteen native methods of com.norvale.coreservice.OvxService.
#pragma once

#include <jni.h>

namespace ovx::unijni {

// Registers the natives on `cls`, in table order; the result of
// RegisterNatives.
jint registerOvxServiceNatives(JNIEnv* env, jclass cls);
int ovxServiceNativeCount();

}  // namespace ovx::unijni
