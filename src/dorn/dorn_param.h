// Parameters, control commands and file data of the panel client, and the
// bitmap writer for Base64 image descriptions (internal twins of the
// DornSDK exports).
#pragma once

#include <cstddef>

namespace ovx {

constexpr size_t kControlOptionsMax = 251;  // options text of a control command
constexpr size_t kParamTextMax = 32767;     // text of a parameter write
constexpr size_t kFileNameMax = 255;        // file names travel with a one-byte length
constexpr int kDornNotSupported = -401;
constexpr int kBmpBadDescription = -201;
constexpr int kBmpNoMemory = -106;

int dornControlDevice(void* handle, int operation, int p1, int p2, int p3, int p4,
                      const char* options);
int dornGetDeviceParam(void* handle, char* buffer, int size, const char* names);
int dornSetDeviceParam(void* handle, const char* text);
int dornGetDeviceFileData(void* handle, char* buffer, int* length, const char* file,
                          const char* options);
int dornSetDeviceFileData(void* handle, const char* file, const char* data, int count);

// Writes the 8-bit grey bitmap described by "Width:", "Height:" and
// "Image:" (Base64 pixels) to `path`. 1, -201 (description incomplete), -106
// (memory), or -15 when the file cannot be written.
int dornBase64WriteToBmp(const char* description, const char* path);

}  // namespace ovx
