// The Bluetooth bridge over the application's Java Bluetooth manager: the
// comm module's writes and reads become calls of the manager's
// write([BII)I and read([BII)I. Bound while the library loads.
#pragma once

#include <jni.h>

namespace ovx {

struct BluetoothCommuClassInfo {
  jclass factoryClass = nullptr;  // global reference
  jclass managerClass = nullptr;  // global reference
  jobject manager = nullptr;      // global reference; null when the field was null
  jmethodID BluetoothWrite = nullptr;
  jmethodID BluetoothRead = nullptr;
};

// Filled once by the load; read by the bridge afterwards.
extern BluetoothCommuClassInfo gBluetoothCommuClassInfo;

// Installs the Java bridge for the Bluetooth module (gBluetoothCommuClassInfo
// must be filled).
void bindJavaBtBridge();

}  // namespace ovx
