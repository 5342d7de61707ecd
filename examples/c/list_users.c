/* Connects to an access-control panel, lists its users and reads its
   realtime event log.

   usage: list_users CONNECTION
   e.g.   list_users protocol=TCP,address=127.0.0.1,port=4370,timeout=5000 */
#include <stdio.h>
#include <stdlib.h>

#include <ovx/dorn.h>
#include <ovx/dorn_data.h>
#include <ovx/dorn_rtlog.h>
#include <ovx/log.h>
#include <ovx/version.h>

/* Both reads fill this one 1 MiB area, so the users must be printed before the event log is
   fetched over them; static storage keeps it off the stack. */
static char buffer[1 << 20];

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s CONNECTION\n", argv[0]);
    return 2;
  }
  ovx_set_log_level(OVX_LOG_WARN);
  printf("library %s (headers %d.%d.%d)\n", ovx_version(), OVX_VERSION_MAJOR, OVX_VERSION_MINOR,
         OVX_VERSION_PATCH);

  /* Once this succeeds, every later return path has to disconnect the panel first. */
  void* panel = DornSDKConnect(argv[1]);
  if (panel == NULL) {
    fprintf(stderr, "connect failed: %d\n", DornSDKLastError());
    return 1;
  }
  /* A negative result is an error code; zero or more is printed as the user count. Tabs separate
     the requested field names. */
  int rc = DornSDKGetDeviceData(panel, buffer, (int)sizeof buffer, "user", "Pin\tCardNo\tName", "", "");
  if (rc < 0) {
    fprintf(stderr, "reading users failed: %d\n", rc);
    DornSDKDisconnect(panel);
    return 1;
  }
  printf("users: %d\n%s", rc, buffer);

  /* Reuses rc and the buffer, since the user list is already printed. */
  rc = DornSDKGetRTLog(panel, buffer, (int)sizeof buffer);
  if (rc < 0) {
    fprintf(stderr, "reading the realtime log failed: %d\n", rc);
    DornSDKDisconnect(panel);
    return 1;
  }
  printf("events: %d\n%s", rc, buffer);
  DornSDKDisconnect(panel);
  return 0;
}
