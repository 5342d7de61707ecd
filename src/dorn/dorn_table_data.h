// The table functions of the panel client (internal twins of the DornSDK
// exports): read rows as text, write, count and delete rows.
#pragma once

namespace ovx {

int dornGetDeviceData(void* handle, char* buffer, int size, const char* table,
                      const char* fields, const char* filter, const char* options);
int dornSetDeviceData(void* handle, const char* table, const char* rows);
int dornGetDeviceDataCount(void* handle, const char* table, const char* filter);
int dornDeleteDeviceData(void* handle, const char* table, const char* rows);

}  // namespace ovx
