// The Bluetooth bridge bound to the application's Java Bluetooth manager:
// the object held in the static field "mXQBluetoothManager" of
// com/norvale/android/bluetooth/XQBluetoothFactory, whose methods
// int write(byte[], int, int) and int read(byte[], int, int) carry the BLE
// traffic. A library's JNI load hook calls bindBluetoothBridgeJava; until
// then (and for ever in libovx) the module reports a lost link.
//
// Built only where the JDK's jni.h is on the include path. Lives in
// ovx::btjni so a library's own binding code can keep names of its own.
#pragma once

#if __has_include(<jni.h>)
#include <jni.h>

#define OVX_BT_BRIDGE_JNI 1

namespace ovx::btjni {

constexpr const char* kBtFactoryClass = "com/norvale/android/bluetooth/XQBluetoothFactory";
constexpr const char* kBtManagerField = "mXQBluetoothManager";
constexpr const char* kBtManagerFieldType = "Lcom/norvale/android/bluetooth/XQBluetoothManager;";
constexpr const char* kBtWriteMethod = "write";
constexpr const char* kBtReadMethod = "read";
constexpr const char* kBtIoSignature = "([BII)I";

// What the bridge calls. Filled by bindBluetoothBridgeJava (global
// references), emptied by unbindBluetoothBridgeJava.
struct BluetoothCommuClassInfo {
  jclass factoryClass = nullptr;
  jclass managerClass = nullptr;
  jobject manager = nullptr;
  jmethodID BluetoothWrite = nullptr;
  jmethodID BluetoothRead = nullptr;
};
extern BluetoothCommuClassInfo gBluetoothCommuClassInfo;

enum class BtJavaBind {
  Bound,
  NoVm,              // null VM or environment
  NoFactoryClass,    // fatal for the load hook
  FactoryRefFailed,  // logged "bt class not found"; the load hook fails with -1
  NoManagerField,    // fatal
  NoManager,         // the field holds null: the bridge stays unbound
  NoWriteMethod,     // fatal
  NoReadMethod,      // fatal
};

// The assertion a load hook raises for a missing class, field or method:
// condition and message texts. Both null for the other results.
struct BtBindAssertion {
  const char* condition;
  const char* message;
};
BtBindAssertion btJavaBindAssertion(BtJavaBind result);

// Looks the manager up through `env` (the load hook's), keeps global
// references to the factory class, the manager and its class, finds write
// and read, and binds the bridge. Later calls take the calling thread's
// environment from `vm`; a thread the VM does not know gets a lost link.
// On any failure nothing stays referenced and the bridge stays unbound;
// a pending Java exception from a lookup is cleared.
BtJavaBind bindBluetoothBridgeJava(JavaVM* vm, JNIEnv* env);
// Unbinds the bridge and drops the global references (no traffic may be
// running).
void unbindBluetoothBridgeJava(JNIEnv* env);

}  // namespace ovx::btjni

#endif
