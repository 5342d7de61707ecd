#include "dornsdk/jni_handles.h"

#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace ovx {

namespace {

std::mutex gLock;
std::unordered_set<void*>& liveSet() {
  static auto* handles = new std::unordered_set<void*>();  // kept until process end
  return *handles;
}

// On the 32-bit targets a value with any of the high 32 bits set is no
// handle of ours: narrowing it would alias the handle in its low half.
void* fromJava(jlong value) {
  const auto wide = static_cast<uint64_t>(value);
  const auto address = static_cast<uintptr_t>(wide);
  return static_cast<uint64_t>(address) == wide ? reinterpret_cast<void*>(address) : nullptr;
}

}  // namespace

jlong handleToJava(void* handle) {
  return static_cast<jlong>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)));
}

void rememberHandle(void* handle) {
  if (handle == nullptr) return;
  std::lock_guard<std::mutex> lock(gLock);
  liveSet().insert(handle);
}

void* liveHandle(jlong value) {
  void* handle = fromJava(value);
  std::lock_guard<std::mutex> lock(gLock);
  return liveSet().count(handle) != 0 ? handle : nullptr;
}

void* forgetHandle(jlong value) {
  void* handle = fromJava(value);
  std::lock_guard<std::mutex> lock(gLock);
  return liveSet().erase(handle) != 0 ? handle : nullptr;
}

}  // namespace ovx
