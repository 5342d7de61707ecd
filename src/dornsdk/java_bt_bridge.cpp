#include "dornsdk/java_bt_bridge.h"

#include <cstdint>

#include "dornsdk/jni_refs.h"
#include "dornsdk/jni_state.h"
#include "runtime/log.h"
#include "transport/bt_bridge.h"

namespace ovx {

BluetoothCommuClassInfo gBluetoothCommuClassInfo;

namespace {

// A bridge result the module retries (a Java array could not be made).
constexpr int kBtNothing = -1;

// The environment of the calling thread: a JNIEnv is only valid on its own
// thread, so one saved by a native call on another thread is never used.
JNIEnv* bridgeEnv() {
  JNIEnv* env = currentThreadEnv();
  if (env == nullptr) OVX_LOGE("Bluetooth bridge used on a thread the Java VM does not know\n");
  return env;
}

// The manager's method threw: the exception is cleared and the link counts
// as lost, so the module stops at once instead of retrying.
int callManager(JNIEnv* env, jmethodID method, jbyteArray array, int count) {
  const jint r = env->CallIntMethod(gBluetoothCommuClassInfo.manager, method, array, 0, count);
  if (clearedException(env)) {
    OVX_LOGE("Bluetooth manager threw an exception\n");
    return kBtBridgeLinkLost;
  }
  return r;
}

class JavaBtBridge : public BtBridge {
 public:
  int write(const uint8_t* data, int count) override {
    JNIEnv* env = bridgeEnv();
    if (env == nullptr || gBluetoothCommuClassInfo.manager == nullptr) return kBtBridgeLinkLost;
    LocalRef array(env, env->NewByteArray(count));
    if (clearedException(env) || array.get() == nullptr) return kBtNothing;
    auto* bytes = static_cast<jbyteArray>(array.get());
    env->SetByteArrayRegion(bytes, 0, count, reinterpret_cast<const jbyte*>(data));
    if (clearedException(env)) return kBtNothing;
    return callManager(env, gBluetoothCommuClassInfo.BluetoothWrite, bytes, count);
  }

  int read(uint8_t* data, int size) override {
    JNIEnv* env = bridgeEnv();
    if (env == nullptr || gBluetoothCommuClassInfo.manager == nullptr) return kBtBridgeLinkLost;
    LocalRef array(env, env->NewByteArray(size));
    if (clearedException(env) || array.get() == nullptr) return kBtNothing;
    auto* bytes = static_cast<jbyteArray>(array.get());
    const int r = callManager(env, gBluetoothCommuClassInfo.BluetoothRead, bytes, size);
    if (r > 0) {
      env->GetByteArrayRegion(bytes, 0, r < size ? r : size, reinterpret_cast<jbyte*>(data));
      if (clearedException(env)) return kBtNothing;
    }
    return r;
  }
};

}  // namespace

void bindJavaBtBridge() {
  static auto* bridge = new JavaBtBridge();  // lives until process end, as the binding does
  bindBtBridge(bridge);
}

}  // namespace ovx
