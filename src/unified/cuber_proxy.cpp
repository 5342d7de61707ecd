#include "unified/cuber_proxy.h"

namespace ovx {

CCuberProxy* CCuberProxy::Connect(const char* text) {
  void* handle = device_->Connect(text);
  handle_.store(handle, std::memory_order_release);
  return handle != nullptr ? this : nullptr;
}

int CCuberProxy::Disconnect() {
  void* handle = handle_.exchange(nullptr, std::memory_order_acq_rel);
  return device_->Disconnect(handle);
}

int CCuberProxy::GetLastError() { return device_->GetLastError(); }

int CCuberProxy::SearchDevices(const char* linkKind, const char* address, char* buffer,
                               int* length) {
  return device_->SearchDevices(linkKind, address, buffer, length);
}

int CCuberProxy::GetLockCount() { return device_->GetLockCount(handle()); }

int CCuberProxy::SetLockState(int lock, int state) {
  return device_->SetLockState(handle(), lock, state);
}

int CCuberProxy::GetLockState(int lock) { return device_->GetLockState(handle(), lock); }

int CCuberProxy::GetComPwd(char* buffer, int* length) {
  return device_->GetComPwd(handle(), buffer, length);
}

int CCuberProxy::MobileAtt(int type, const char* text, char* buffer, int* length) {
  return device_->MobileAtt(handle(), type, text, buffer, length);
}

int CCuberProxy::GetDeviceParam(char* buffer, int size, const char* names) {
  return device_->GetDeviceParam(handle(), buffer, size, names);
}

int CCuberProxy::SetDeviceParam(const char* text) { return device_->SetDeviceParam(handle(), text); }

int CCuberProxy::SetDownloadProcessCallBack(ovx_download_progress_fn callback) {
  return device_->SetDownloadProcessCallBack(handle(), callback);
}

int CCuberProxy::ResetDeviceExt(const char* text) {
  const int r = device_->ResetDeviceExt(handle(), text);
  if (r == 1) handle_.store(nullptr, std::memory_order_release);
  return r;
}

}  // namespace ovx
