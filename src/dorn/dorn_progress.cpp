// The download progress callback of a panel connection, and its export.
#include "dorn/dorn_progress.h"

#include "dorn/dorn_handle.h"
#include "ovx/dorn_data.h"

namespace ovx {

int dornSetDownloadProgress(void* handle, ovx_download_progress_fn callback) {
  DornHandle* h = dornHandleFrom(handle);
  if (h == nullptr || h->session == nullptr) return kDornBadHandle;
  h->session->progress.store(callback, std::memory_order_release);
  return 0;
}

}  // namespace ovx

extern "C" int DornSDKSetDownloadProcessCallBack(void* handle,
                                                 ovx_download_progress_fn callback) {
  return ovx::dornSetDownloadProgress(handle, callback);
}
