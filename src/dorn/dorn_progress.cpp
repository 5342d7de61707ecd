// The download progress callback of a panel connection, and its export.
#include "dorn/dorn_progress.h"

#include "dorn/dorn_handle.h"
#include "runtime/handle_registry.h"
#include "ovx/dorn_data.h"

namespace ovx {

int dornSetDownloadProgress(void* handle, ovx_download_progress_fn callback) {
  DornHandle* h = dornHandleFrom(handle);
  if (h == nullptr || h->session == nullptr) return kDornBadHandle;
  h->session->progress.store(callback, std::memory_order_release);
  return 0;
}

}  // namespace ovx

// Looked up in the handle registry like every other export: an unknown or
// closed handle is refused before anything behind it is touched.
extern "C" int DornSDKSetDownloadProcessCallBack(void* handle,
                                                 ovx_download_progress_fn callback) {
  const ovx::HandleRef ref = ovx::acquireDornHandle(handle);
  return ovx::dornSetDownloadProgress(ref.get(), callback);
}
