// Loading libdornSDK into a Java VM: the natives go onto the SDK class and
// the Bluetooth module's bridge onto the application's Bluetooth manager,
// the object in XQBluetoothFactory.mXQBluetoothManager. The Bluetooth
// classes are required; without them the load stops the process.
#include <jni.h>

#include "dornsdk/java_bt_bridge.h"
#include "dornsdk/jni_fatal.h"
#include "dornsdk/jni_natives.h"
#include "dornsdk/jni_refs.h"
#include "dornsdk/jni_state.h"
#include "runtime/log.h"

namespace ovx {

namespace {

constexpr const char kFactoryClass[] = "com/norvale/android/bluetooth/XQBluetoothFactory";
constexpr const char kManagerClass[] = "com/norvale/android/bluetooth/XQBluetoothManager";
constexpr const char kManagerField[] = "mXQBluetoothManager";
constexpr const char kManagerType[] = "Lcom/norvale/android/bluetooth/XQBluetoothManager;";
constexpr const char kIoSignature[] = "([BII)I";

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

// The class whose methods the bridge calls: the manager object's own, or
// the field's declared class when the field holds no object.
jclass managerClassOf(JNIEnv* env, jobject manager) {
  jclass cls = manager != nullptr ? env->GetObjectClass(manager) : env->FindClass(kManagerClass);
  if (clearedException(env)) return nullptr;
  return cls;
}

bool bindBluetoothManager(JNIEnv* env) {
  BluetoothCommuClassInfo& info = gBluetoothCommuClassInfo;
  LocalRef factory(env, env->FindClass(kFactoryClass));
  if (clearedException(env) || factory.get() == nullptr)
    fatalLoadError("! cl_bt", "Unable to find class com/norvale/android/bluetooth/XQBluetoothFactory");
  info.factoryClass = static_cast<jclass>(env->NewGlobalRef(factory.get()));
  if (info.factoryClass == nullptr) {
    clearedException(env);
    OVX_LOGD("bt class not found\n");
    OVX_LOGD("register native failed\n");
    return false;
  }
  jfieldID field = env->GetStaticFieldID(info.factoryClass, kManagerField, kManagerType);
  if (clearedException(env) || field == nullptr)
    fatalLoadError("! obj_fid", "Unable to find static field mXQBluetoothManager");
  LocalRef manager(env, env->GetStaticObjectField(info.factoryClass, field));
  if (clearedException(env)) return false;
  if (manager.get() == nullptr) OVX_LOGW("Bluetooth manager is null: Bluetooth links cannot carry data\n");
  info.manager = manager.get() != nullptr ? env->NewGlobalRef(manager.get()) : nullptr;
  LocalRef managerClass(env, managerClassOf(env, manager.get()));
  if (managerClass.get() != nullptr)
    info.managerClass = static_cast<jclass>(env->NewGlobalRef(managerClass.get()));
  if (info.managerClass != nullptr) {
    info.BluetoothWrite = env->GetMethodID(info.managerClass, "write", kIoSignature);
    clearedException(env);
    info.BluetoothRead = env->GetMethodID(info.managerClass, "read", kIoSignature);
    clearedException(env);
  }
  if (info.BluetoothWrite == nullptr)
    fatalLoadError("! gBluetoothCommuClassInfo.BluetoothWrite", "Unable to find static method write");
  if (info.BluetoothRead == nullptr)
    fatalLoadError("! gBluetoothCommuClassInfo.BluetoothRead", "Unable to find static method read");
  bindJavaBtBridge();
  return true;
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
    if (!ovx::registerNatives(jni) || !ovx::bindBluetoothManager(jni)) return -1;
    return ovx::kDornJniVersion;
  } catch (...) {
    return -1;
  }
}
