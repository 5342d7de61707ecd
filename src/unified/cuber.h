// The device abstraction behind the unified API: one abstract device and
// its two kinds, a panel spoken to through the panel client and an
// attendance terminal spoken to through the terminal API. A device object
// holds no state of its own: every operation takes the protocol handle its
// Connect returned.
#pragma once

#include <cstdint>

#include "ovx/terminal_engine.h"

namespace ovx {

// The device operations, one X(result, name, parameters) each: the
// abstract device declares them pure and each kind overrides every one.
// Connect answers the protocol handle, or null.
#define OVX_CUBER_OPERATIONS(X)                                                                 \
  X(void*, Connect, (const char* text))                                                         \
  X(int, Disconnect, (void* handle))                                                            \
  X(int, GetLastError, ())                                                                      \
  X(int, SearchDevices, (const char* linkKind, const char* address, char* buffer, int* length)) \
  X(int, GetLockCount, (void* handle))                                                          \
  X(int, SetLockState, (void* handle, int lock, int state))                                     \
  X(int, GetLockState, (void* handle, int lock))                                                \
  X(int, GetComPwd, (void* handle, char* buffer, int* length))                                  \
  X(int, MobileAtt, (void* handle, int type, const char* text, char* buffer, int* length))      \
  X(int, GetDeviceParam, (void* handle, char* buffer, int size, const char* names))             \
  X(int, SetDeviceParam, (void* handle, const char* text))                                      \
  X(int, SetDownloadProcessCallBack, (void* handle, ovx_download_progress_fn callback))         \
  X(int, ResetDeviceExt, (void* handle, const char* text))

#define OVX_CUBER_PURE(result, name, parameters) virtual result name parameters = 0;
#define OVX_CUBER_OVERRIDE(result, name, parameters) result name parameters override;

class CCuber {
 public:
  virtual ~CCuber() = default;
  OVX_CUBER_OPERATIONS(OVX_CUBER_PURE)
};

// An access-control panel (panel client).
class CDornCuber final : public CCuber {
 public:
  OVX_CUBER_OPERATIONS(OVX_CUBER_OVERRIDE)
};

// An attendance terminal (terminal API).
class CStandaloneCuber final : public CCuber {
 public:
  OVX_CUBER_OPERATIONS(OVX_CUBER_OVERRIDE)
};

#undef OVX_CUBER_PURE
#undef OVX_CUBER_OVERRIDE
#undef OVX_CUBER_OPERATIONS

// Terminal engine codes and the unified codes they are reported as.
struct ErrnoPair {
  int standalone;
  int unified;
};
extern const ErrnoPair errno_map[3];
// The unified code of a terminal engine code; codes not in errno_map pass.
int mapStandaloneError(int code);

// The byte of a panel's door-status word that belongs to `lock` (1: bits
// 0-7 ... 4: bits 24-31); lock 0 and any other number: the whole word.
int SelectLockByte(uint32_t word, int lock);

// Fixed results of the device classes.
constexpr int kCuberNoLockCount = -11;  // panel: no "=" in the LockCount answer, lock beyond it
constexpr int kCuberBadCount = -1;      // panel: LockCount is no number
constexpr int kCuberNoDoorStatus = -99; // panel: no door-status event in 100 reads
constexpr int kCuberBadArgument = 4;    // terminal: a text without "=", a buffer too small
constexpr int kCuberRtLogPasses = 100;
constexpr int kCuberRtLogBufferSize = 131072;
constexpr int kCuberLockCountBufferSize = 128;
constexpr int kDoorStatusEvent = 255;

// The unlock duration (seconds) a terminal is given for a lock state.
int unlockDurationFor(int state);

}  // namespace ovx
