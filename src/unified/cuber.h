// The device abstraction behind the unified API: one abstract device and
// its two kinds, a panel spoken to through the panel client and an
// attendance terminal spoken to through the terminal API. A device object
// holds no state of its own: every operation takes the protocol handle its
// Connect returned.
#pragma once

#include <cstdint>

#include "ovx/terminal_engine.h"

namespace ovx {

class CCuber {
 public:
  virtual ~CCuber() = default;
  // The protocol handle, or null.
  virtual void* Connect(const char* text) = 0;
  virtual int Disconnect(void* handle) = 0;
  virtual int GetLastError() = 0;
  virtual int SearchDevices(const char* linkKind, const char* address, char* buffer,
                            int* length) = 0;
  virtual int GetLockCount(void* handle) = 0;
  virtual int SetLockState(void* handle, int lock, int state) = 0;
  virtual int GetLockState(void* handle, int lock) = 0;
  virtual int GetComPwd(void* handle, char* buffer, int* length) = 0;
  virtual int MobileAtt(void* handle, int type, const char* text, char* buffer, int* length) = 0;
  virtual int GetDeviceParam(void* handle, char* buffer, int size, const char* names) = 0;
  virtual int SetDeviceParam(void* handle, const char* text) = 0;
  virtual int SetDownloadProcessCallBack(void* handle, ovx_download_progress_fn callback) = 0;
  virtual int ResetDeviceExt(void* handle, const char* text) = 0;
};

// An access-control panel (panel client).
class CDornCuber final : public CCuber {
 public:
  void* Connect(const char* text) override;
  int Disconnect(void* handle) override;
  int GetLastError() override;
  int SearchDevices(const char* linkKind, const char* address, char* buffer,
                    int* length) override;
  int GetLockCount(void* handle) override;
  int SetLockState(void* handle, int lock, int state) override;
  int GetLockState(void* handle, int lock) override;
  int GetComPwd(void* handle, char* buffer, int* length) override;
  int MobileAtt(void* handle, int type, const char* text, char* buffer, int* length) override;
  int GetDeviceParam(void* handle, char* buffer, int size, const char* names) override;
  int SetDeviceParam(void* handle, const char* text) override;
  int SetDownloadProcessCallBack(void* handle, ovx_download_progress_fn callback) override;
  int ResetDeviceExt(void* handle, const char* text) override;
};

// An attendance terminal (terminal API).
class CStandaloneCuber final : public CCuber {
 public:
  void* Connect(const char* text) override;
  int Disconnect(void* handle) override;
  int GetLastError() override;
  int SearchDevices(const char* linkKind, const char* address, char* buffer,
                    int* length) override;
  int GetLockCount(void* handle) override;
  int SetLockState(void* handle, int lock, int state) override;
  int GetLockState(void* handle, int lock) override;
  int GetComPwd(void* handle, char* buffer, int* length) override;
  int MobileAtt(void* handle, int type, const char* text, char* buffer, int* length) override;
  int GetDeviceParam(void* handle, char* buffer, int size, const char* names) override;
  int SetDeviceParam(void* handle, const char* text) override;
  int SetDownloadProcessCallBack(void* handle, ovx_download_progress_fn callback) override;
  int ResetDeviceExt(void* handle, const char* text) override;
};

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
