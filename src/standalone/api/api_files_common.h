// Shared by the file, firmware, backup and batch transfers: the upload
// followed by command 110 (apply uploaded data), the parameter naming a
// file, and the disable/enable bracket around uploads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "standalone/api/terminal_api.h"

namespace ovx {

constexpr uint16_t kCmdApplyUpload = 110;
constexpr size_t kUploadNameMax = 35;  // characters of a file name in command 110

// Four times the handle's command time-out: every upload and apply.
int uploadTimeout(const TerminalApi& api);

// Uploads `length` bytes and sends command 110 with the parameters; 1 when
// the terminal acknowledged the command, else -2.
int uploadAndApply(TerminalApi& api, const uint8_t* data, int length, uint8_t* parameters,
                   int parameterLength);

// A backup or batch image: `length` bytes as one data transfer, then
// command 110 with `kind` and `target` (u32 each) answered within
// `applyTimeoutMs`, then a data refresh (its answer not looked at). 1, or
// -2 when the transfer or command 110 failed.
int sendImageAndApply(TerminalApi& api, const uint8_t* image, int length, uint32_t kind,
                      uint32_t target, int applyTimeoutMs);

// The file name a path gives: the text after its last '\' or '/' (or the
// whole path), cut to 35 characters.
std::string uploadName(const char* path);

// Command 110's parameter for a file: kind (u32), name and its zero.
std::string namedParameter(uint32_t kind, const std::string& name);

// X_DisableDevice(handle, value) / X_EnableDevice as the uploads use them.
int disableDevice(TerminalApi& api, uint32_t value);
int enableDevice(TerminalApi& api);

// Writes `length` bytes to a new file at `path` (replaced); false on any
// failure (the file is then removed).
bool writeFileBytes(const char* path, const uint8_t* data, size_t length, const char* mode);

}  // namespace ovx
