// One device object paired with the protocol handle its Connect returned.
// The proxy's address is the handle of the unified API; the proxy owns the
// device object.
#pragma once

#include <atomic>
#include <memory>

#include "unified/cuber.h"

namespace ovx {

class CCuberProxy {
 public:
  explicit CCuberProxy(CCuber* device) : device_(device) {}
  CCuberProxy(const CCuberProxy&) = delete;
  CCuberProxy& operator=(const CCuberProxy&) = delete;

  // This proxy once the device connected, else null (the device stays for
  // GetLastError).
  CCuberProxy* Connect(const char* text);
  // Closes the protocol handle; the proxy holds none afterwards.
  int Disconnect();
  bool connected() const { return handle() != nullptr; }
  void* protocolHandle() const { return handle(); }

  int GetLastError();
  int SearchDevices(const char* linkKind, const char* address, char* buffer, int* length);
  int GetLockCount();
  int SetLockState(int lock, int state);
  int GetLockState(int lock);
  int GetComPwd(char* buffer, int* length);
  int MobileAtt(int type, const char* text, char* buffer, int* length);
  int GetDeviceParam(char* buffer, int size, const char* names);
  int SetDeviceParam(const char* text);
  int SetDownloadProcessCallBack(ovx_download_progress_fn callback);
  // On 1 the device has restarted and closed the protocol handle itself:
  // the proxy holds none afterwards.
  int ResetDeviceExt(const char* text);

 private:
  // Calls on one handle may come from several threads while a restart
  // drops the protocol handle.
  void* handle() const { return handle_.load(std::memory_order_acquire); }

  std::unique_ptr<CCuber> device_;
  std::atomic<void*> handle_{nullptr};
};

}  // namespace ovx
