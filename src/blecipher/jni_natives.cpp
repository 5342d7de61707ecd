/*
 * Bridges the Java calls to the cipher: 64-bit Java integers are cut to the words and bytes the
 * cipher takes, and text goes back as new Java strings. Seed and result live in process-wide
 * state, so every Java object shares them, and generateSeed has to run before encryptData for its
 * seed to count.
 */
#include "blecipher/jni_natives.h"

#include <cinttypes>
#include <cstdint>

#include "blecipher/crypto.h"
#include "blecipher/state.h"
#include "blecipher/trace.h"

using ovx::ble::Pair;

namespace {

// Keeps the low 32 bits, so -1 becomes 0xFFFFFFFF and 4294967297 becomes 1.
std::uint32_t lowWord(jlong v) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)); }
// Java has no unsigned byte; both 200 and -56 arrive here as 200.
std::uint8_t lowByte(jlong v) { return static_cast<std::uint8_t>(static_cast<std::uint64_t>(v)); }

jstring newString(JNIEnv* env, const char* text) {
  return env != nullptr ? env->NewStringUTF(text) : nullptr;
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_initialize(JNIEnv*, jobject) {
  ovx::ble::resetState();
}

// Nothing about the seed or the arguments is logged here.
JNIEXPORT void JNICALL Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_generateSeed(
    JNIEnv*, jobject, jlong s0, jlong s1, jlong s2, jlong s3, jlong s4, jlong s5) {
  const std::uint8_t seed[ovx::ble::kSeedSize] = {lowByte(s0), lowByte(s1), lowByte(s2),
                                                  lowByte(s3), lowByte(s4), lowByte(s5)};
  ovx::ble::storeSeed(seed);
}

JNIEXPORT jstring JNICALL Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_encryptData(
    JNIEnv* env, jobject, jlong a, jlong b) {
  // Logs the full 64-bit arguments, before lowWord drops their upper halves.
  ovx::ble::trace("TRACKERS_EN", "encryptData a=%" PRId64, static_cast<std::int64_t>(a));
  ovx::ble::trace("TRACKERS2_EN", "encryptData b=%" PRId64, static_cast<std::int64_t>(b));
  // The words this call produced, not a re-read of the shared result words
  // another thread may have overwritten meanwhile.
  const Pair r = ovx::ble::encryptPair(Pair{lowWord(a), lowWord(b)});
  ovx::ble::trace("TRACKERS_RESULT29", "result v0=%" PRIu32, r.x);
  ovx::ble::trace("TRACKERS_RESULT92", "result v1=%" PRIu32, r.y);
  char text[ovx::ble::kResultTextMax];
  // The status can be ignored: two 11-character numbers, the comma and the terminator make exactly
  // 24 bytes.
  ovx::ble::formatResult(r, text, sizeof text);
  jstring s = newString(env, text);
  ovx::ble::trace("TRACKERS_RESULT91", "returned string %p \"%s\"", static_cast<void*>(s), text);
  return s;
}

JNIEXPORT void JNICALL Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_decryptData(
    JNIEnv*, jobject, jlong a, jlong b) {
  // The decrypted pair is not handed back to Java; decryptPair only traces it.
  ovx::ble::decryptPair(Pair{lowWord(a), lowWord(b)});
}

JNIEXPORT jstring JNICALL Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_getPrefName(JNIEnv* env,
                                                                                          jobject) {
  return newString(env, ovx::ble::kPrefName);
}

// The key text goes to the caller only, never to the trace.
JNIEXPORT jstring JNICALL Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_getKey(JNIEnv* env, jobject) {
  return newString(env, ovx::ble::kKeyText);
}

}  // extern "C"
