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

void* fromJava(jlong value) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint64_t>(value)));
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
