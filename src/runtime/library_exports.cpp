// Exports that describe and steer the library as a whole: its version and
// the application's control of its log.
#include "ovx/log.h"
#include "ovx/version.h"
#include "runtime/log.h"

#define OVX_STR2(x) #x
#define OVX_STR(x) OVX_STR2(x)

extern "C" {

const char* ovx_version(void) {
  return OVX_STR(OVX_VERSION_MAJOR) "." OVX_STR(OVX_VERSION_MINOR) "." OVX_STR(OVX_VERSION_PATCH);
}

int ovx_set_log_level(int level) {
  if (level < OVX_LOG_DEBUG || level > OVX_LOG_SILENT) return -1;
  // 7 (the platform's fatal level) lets no line of ours through, as 8 does.
  ovx::setLogLevel(static_cast<ovx::LogLevel>(level));
  return 0;
}

void ovx_set_log_callback(ovx_log_callback callback, void* context) {
  ovx::setAppLogCallback(callback, context);
}

}  // extern "C"
