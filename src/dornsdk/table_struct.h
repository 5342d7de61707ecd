// Reading and installing a connection handle's table-structure text at any
// time (libdornSDK only). Internal twins of the exports in ovx/dornsdk.h.
#pragma once

namespace ovx {

constexpr int kTableStructFailed = -1;
constexpr int kTableStructNoRoom = -112;

int dornSdkGetTableStruct(void* handle, char* buffer, unsigned size);
int dornSdkSetTableStruct(void* handle, const char* text);

}  // namespace ovx
