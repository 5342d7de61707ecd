/*
 * Carries bridge reads and writes from native threads to a Java manager object through JNI.
 * Binding finds the factory class, takes the manager from its static field, resolves write and
 * read, stores the VM and only then installs the bridge, so a bound bridge finds its references in
 * place. A transfer takes the calling thread's environment from the stored VM, copies through a
 * temporary Java byte array and turns an exception into a negative result. Binding, unbinding and
 * traffic share one global record without a lock, so they must not overlap.
 */
#include "transport/bt_bridge_jni.h"

#ifdef OVX_BT_BRIDGE_JNI

#include <algorithm>
#include <atomic>

#include "runtime/log.h"
#include "transport/bt_bridge.h"

namespace ovx::btjni {

BluetoothCommuClassInfo gBluetoothCommuClassInfo;

namespace {

// A Java exception inside write or read: the slice counts as not taken.
constexpr int kJavaCallFailed = -1;

// Null doubles as the unbound state: threadEnv() then yields no environment, and a transfer
// reports a lost link.
std::atomic<JavaVM*> gVm{nullptr};

// GetEnv succeeds only on a thread already attached to the VM. Nothing is attached here, so a
// plain native thread gets null and its write or read returns -2.
JNIEnv* threadEnv() {
  JavaVM* vm = gVm.load(std::memory_order_acquire);
  void* env = nullptr;
  if (vm == nullptr || vm->GetEnv(&env, JNI_VERSION_1_4) != JNI_OK || env == nullptr) {
    OVX_LOGE("Bluetooth bridge: thread not attached to the Java VM\n");
    return nullptr;
  }
  return static_cast<JNIEnv*>(env);
}

// Few JNI calls are allowed while an exception is pending, so it has to be cleared before ordinary
// calls go on.
bool clearedException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

// Calls write or read with (array, 0, count).
int callManager(JNIEnv* env, jmethodID method, jbyteArray array, int count) {
  jvalue args[3];
  args[0].l = array;
  args[1].i = 0;
  args[2].i = count;
  // After an exception the returned number means nothing, which is why the check comes before r is
  // used.
  const jint r = env->CallIntMethodA(gBluetoothCommuClassInfo.manager, method, args);
  if (clearedException(env)) {
    OVX_LOGE("Bluetooth manager call raised an exception\n");
    return kJavaCallFailed;
  }
  return r;
}

class JavaBtBridge final : public BtBridge {
 public:
  int write(const uint8_t* data, int count) override {
    JNIEnv* env = threadEnv();
    if (env == nullptr) return kBtBridgeLinkLost;
    jbyteArray array = env->NewByteArray(count);
    if (array == nullptr) {
      clearedException(env);
      return kJavaCallFailed;
    }
    env->SetByteArrayRegion(array, 0, count, reinterpret_cast<const jbyte*>(data));
    const int r = callManager(env, gBluetoothCommuClassInfo.BluetoothWrite, array, count);
    // Local references otherwise live until control returns to Java, and a long frame sent in many
    // slices would pile them up.
    env->DeleteLocalRef(array);
    return r;
  }

  int read(uint8_t* data, int size) override {
    JNIEnv* env = threadEnv();
    if (env == nullptr) return kBtBridgeLinkLost;
    jbyteArray array = env->NewByteArray(size);
    if (array == nullptr) {
      clearedException(env);
      return kJavaCallFailed;
    }
    int r = callManager(env, gBluetoothCommuClassInfo.BluetoothRead, array, size);
    // Zero and negative results, -2 among them, go back as they are and leave data untouched.
    if (r > 0) {
      // Keeps the copy inside both the array and data: a manager that claims 30 bytes for a
      // request of 20 is cut to 20.
      r = std::min(r, size);
      env->GetByteArrayRegion(array, 0, r, reinterpret_cast<jbyte*>(data));
    }
    env->DeleteLocalRef(array);
    return r;
  }
};

JavaBtBridge gJavaBridge;

template <typename Ref>
void dropGlobal(JNIEnv* env, Ref& ref) {
  if (ref != nullptr) env->DeleteGlobalRef(ref);
  ref = nullptr;
}

// Method IDs are not references, so setting them to null is enough; the other three fields must be
// released through env.
void dropAll(JNIEnv* env) {
  BluetoothCommuClassInfo& info = gBluetoothCommuClassInfo;
  dropGlobal(env, info.factoryClass);
  dropGlobal(env, info.managerClass);
  dropGlobal(env, info.manager);
  info.BluetoothWrite = nullptr;
  info.BluetoothRead = nullptr;
}

// Common exit for failed lookups. It can run after any step, because dropAll() skips the fields
// still null.
BtJavaBind fail(JNIEnv* env, BtJavaBind result) {
  clearedException(env);
  dropAll(env);
  return result;
}

// Steps after the factory class: the manager object, its class and methods.
BtJavaBind bindManager(JNIEnv* env) {
  BluetoothCommuClassInfo& info = gBluetoothCommuClassInfo;
  jfieldID field = env->GetStaticFieldID(info.factoryClass, kBtManagerField, kBtManagerFieldType);
  if (field == nullptr) return fail(env, BtJavaBind::NoManagerField);
  jobject manager = env->GetStaticObjectField(info.factoryClass, field);
  if (manager == nullptr || clearedException(env)) {
    OVX_LOGE("Bluetooth manager %s not set\n", kBtManagerField);
    return fail(env, BtJavaBind::NoManager);
  }
  // The local reference ends with this native call; the global one keeps the manager usable from
  // later calls and other threads.
  info.manager = env->NewGlobalRef(manager);
  jclass managerClass = env->GetObjectClass(manager);
  env->DeleteLocalRef(manager);
  if (info.manager == nullptr || managerClass == nullptr) return fail(env, BtJavaBind::NoManager);
  // Holding the class keeps it from being unloaded, and with it the method IDs looked up below
  // stay valid.
  info.managerClass = static_cast<jclass>(env->NewGlobalRef(managerClass));
  env->DeleteLocalRef(managerClass);
  if (info.managerClass == nullptr) return fail(env, BtJavaBind::NoManager);
  info.BluetoothWrite = env->GetMethodID(info.managerClass, kBtWriteMethod, kBtIoSignature);
  if (info.BluetoothWrite == nullptr) return fail(env, BtJavaBind::NoWriteMethod);
  info.BluetoothRead = env->GetMethodID(info.managerClass, kBtReadMethod, kBtIoSignature);
  if (info.BluetoothRead == nullptr) return fail(env, BtJavaBind::NoReadMethod);
  return BtJavaBind::Bound;
}

}  // namespace

BtBindAssertion btJavaBindAssertion(BtJavaBind result) {
  switch (result) {
    case BtJavaBind::NoFactoryClass:
      return {"! cl_bt", "Unable to find class com/norvale/android/bluetooth/XQBluetoothFactory"};
    case BtJavaBind::NoManagerField:
      return {"! obj_fid", "Unable to find static field mXQBluetoothManager"};
    case BtJavaBind::NoWriteMethod:
      return {"! gBluetoothCommuClassInfo.BluetoothWrite", "Unable to find static method write"};
    case BtJavaBind::NoReadMethod:
      return {"! gBluetoothCommuClassInfo.BluetoothRead", "Unable to find static method read"};
    default:
      return {nullptr, nullptr};
  }
}

BtJavaBind bindBluetoothBridgeJava(JavaVM* vm, JNIEnv* env) {
  if (vm == nullptr || env == nullptr) return BtJavaBind::NoVm;
  // Releases what an earlier bind stored, so binding twice does not leak global references.
  unbindBluetoothBridgeJava(env);
  jclass factory = env->FindClass(kBtFactoryClass);
  if (factory == nullptr) return fail(env, BtJavaBind::NoFactoryClass);
  gBluetoothCommuClassInfo.factoryClass = static_cast<jclass>(env->NewGlobalRef(factory));
  env->DeleteLocalRef(factory);
  if (gBluetoothCommuClassInfo.factoryClass == nullptr) {
    OVX_LOGD("bt class not found\n");
    return fail(env, BtJavaBind::FactoryRefFailed);
  }
  const BtJavaBind result = bindManager(env);
  if (result != BtJavaBind::Bound) return result;
  // Must precede bindBtBridge(): a transfer that arrives through the bridge needs the VM.
  gVm.store(vm, std::memory_order_release);
  bindBtBridge(&gJavaBridge);
  return BtJavaBind::Bound;
}

// With a null env the global references stay in the record, and a later call that brings an
// environment releases them.
void unbindBluetoothBridgeJava(JNIEnv* env) {
  // Another bridge, such as a test's fake, stays bound.
  if (boundBtBridge() == &gJavaBridge) bindBtBridge(nullptr);
  gVm.store(nullptr, std::memory_order_release);
  if (env != nullptr) dropAll(env);
}

}  // namespace ovx::btjni

#endif
