// Java natives of com.lumora.bleandroiddevelopmentkit.LumoraBleSdk, bound by
// their standard symbol names (nothing is registered). The receiver is unused.
#pragma once

#include <jni.h>

extern "C" {

JNIEXPORT void JNICALL Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_initialize(JNIEnv*, jobject);
JNIEXPORT void JNICALL Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_generateSeed(
    JNIEnv*, jobject, jlong, jlong, jlong, jlong, jlong, jlong);
JNIEXPORT jstring JNICALL Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_encryptData(
    JNIEnv*, jobject, jlong, jlong);
JNIEXPORT void JNICALL Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_decryptData(
    JNIEnv*, jobject, jlong, jlong);
JNIEXPORT jstring JNICALL Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_getPrefName(JNIEnv*, jobject);
JNIEXPORT jstring JNICALL Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_getKey(JNIEnv*, jobject);

}  // extern "C"
