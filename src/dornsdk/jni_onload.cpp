// Loading libdornSDK into a Java VM: the natives go onto the SDK class and
// the Bluetooth module's bridge onto the application's Bluetooth manager,
// the object in XQBluetoothFactory.mXQBluetoothManager. The Bluetooth
// classes are required; without them the load stops the process.
#include <jni.h>

#include "dornsdk/jni_fatal.h"
#include "dornsdk/jni_natives.h"
#include "dornsdk/jni_refs.h"
#include "dornsdk/jni_state.h"
#include "runtime/log.h"
#include "transport/bt_bridge_jni.h"

namespace ovx {

namespace {

bool registerNatives(JNIEnv* env) {
  LocalRef cls(env, env->FindClass(kDornSdkClass));
  if (clearedException(env) || cls.get() == nullptr) {
    OVX_LOGD("class %s not found\n", kDornSdkClass);
    OVX_LOGD("register native failed\n");
    return false;
  }
  if (registerDornSdkNatives(env, static_cast<jclass>(cls.get())) < 0) {
    clearedException(env);
    OVX_LOGD("register native failed\n");
    return false;
  }
  return true;
}

// Binds the Bluetooth module to the application's manager object. A
// missing class, field or method stops the load for good.
bool bindBluetoothManager(JavaVM* vm, JNIEnv* env) {
  const btjni::BtJavaBind result = btjni::bindBluetoothBridgeJava(vm, env);
  const btjni::BtBindAssertion fatal = btjni::btJavaBindAssertion(result);
  if (fatal.message != nullptr) fatalLoadError(fatal.condition, fatal.message);
  switch (result) {
    case btjni::BtJavaBind::Bound:
      return true;
    case btjni::BtJavaBind::NoManager:
      // The application may leave Bluetooth unused; its links then report a lost link.
      OVX_LOGW("Bluetooth manager not set: Bluetooth links cannot carry data\n");
      return true;
    default:
      OVX_LOGD("register native failed\n");
      return false;
  }
}

}  // namespace

}  // namespace ovx

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  try {
    ovx::saveJavaVm(vm);
    void* env = nullptr;
    if (vm->GetEnv(&env, ovx::kDornJniVersion) != JNI_OK) {
      OVX_LOGD("vm->GetEnv failed\n");
      return -1;
    }
    auto* jni = static_cast<JNIEnv*>(env);
    ovx::saveJniEnv(jni);
    if (!ovx::registerNatives(jni) || !ovx::bindBluetoothManager(vm, jni)) return -1;
    return ovx::kDornJniVersion;
  } catch (...) {
    return -1;
  }
}
