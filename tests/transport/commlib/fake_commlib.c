/* A stand-in outside comm library for the binding tests. It keeps one link
   record and answers from it; the framed build takes the Dorn-frame
   signatures for EMBUDP_SEND and EMBUDP_READ, the raw build the packet
   signatures. */
#include <string.h>

#include "ovx/comm.h"

/* Exports the entry points even when the library is built with hidden visibility, so that dlsym
   can find them. */
#define FAKE_API __attribute__((visibility("default")))

struct fake_link {
  ST_COMM_PARAMS params;
  int port;
  int stopped;
  int last_length;
};

/* There is one record per loaded library, so a second INIT wipes the first link and returns the
   same handle. */
static struct fake_link g_link;

FAKE_API void* EMBUDP_INIT(ST_COMM_PARAMS* params, const char* address, uint16_t port, int speed) {
  (void)speed;
  /* A missing or empty address fails like an unreachable device would, with no handle. */
  if (params == NULL || address == NULL || address[0] == '\0') return NULL;
  memset(&g_link, 0, sizeof g_link);
  /* Copied by value, so the caller's struct need not outlive the call. */
  g_link.params = *params;
  g_link.port = port;
  return &g_link;
}

/* Nothing is freed, as the record is static; the return value just tells whether the handle was
   the right one. */
FAKE_API int EMBUDP_CLOSE(void* handle) { return handle == &g_link ? 1 : 0; }

/* The flag stays set until the next INIT clears the record. The framed read honours it; the raw
   read does not look at it. */
FAKE_API int EMBUDP_TERMINALREAD(void* handle) {
  ((struct fake_link*)handle)->stopped = 1;
  return 1;
}

FAKE_API const char* EMBUDP_NAME(void* handle) {
  (void)handle;
  return "TCPFAKE";
}

#ifdef FAKE_COMMLIB_RAW

FAKE_API int EMBUDP_SEND(void* handle, const unsigned char* data, int length) {
  (void)data;
  ((struct fake_link*)handle)->last_length = length;
  return length;
}

FAKE_API int EMBUDP_READ(void* handle, unsigned char* buffer, int size, int timeout) {
  (void)timeout;
  struct fake_link* link = (struct fake_link*)handle;
  if (size < 1) return 0;
  /* The cast keeps the low 8 bits: 12 comes back as 12, but a length of 300 would come back as 44. */
  buffer[0] = (unsigned char)link->last_length;
  return 1;
}

FAKE_API int EMBUDP_SENDTOMODEM(void* handle, const unsigned char* text, int length) {
  (void)handle;
  (void)text;
  return length;
}

FAKE_API int EMBUDP_READFROMMODEM(void* handle, unsigned char* buffer, int size, int timeout) {
  (void)handle;
  (void)timeout;
  if (size < 2) return 0;
  /* Copies two characters without a terminating zero, so the caller must go by the returned
     length. */
  memcpy(buffer, "OK", 2);
  return 2;
}

#else

/* Notes the length with the 4-byte session header but without the framing. For 3 bytes and a
   header it stores 7 and returns 15. */
FAKE_API int EMBUDP_SEND(void* handle, int command, const unsigned char* data, int length,
                         _SessionHdr_* header) {
  (void)command;
  (void)data;
  ((struct fake_link*)handle)->last_length = length + (header != NULL ? 4 : 0);
  return length + 8 + (header != NULL ? 4 : 0);
}

#ifndef FAKE_COMMLIB_NO_READ
FAKE_API int EMBUDP_READ(void* handle, int* command, unsigned char* buffer, int* length,
                         int timeout) {
  (void)timeout;
  struct fake_link* link = (struct fake_link*)handle;
  if (link->stopped) return 0;
  *command = 200;
  /* `length` is the capacity on entry. With no room the buffer and length stay untouched, yet the
     command is still set and 9 returned, the size of a frame with 1 payload byte. */
  if (*length >= 1) {
    buffer[0] = (unsigned char)link->last_length;
    *length = 1;
  }
  return 9;
}
#endif

/* ERROR and FLUSH exist in the framed build alone and the modem entries in the raw one, which lets
   the tests tell filled slots from empty ones. */
FAKE_API int EMBUDP_ERROR(int reserved) {
  (void)reserved;
  return -308;
}

FAKE_API void EMBUDP_FLUSH(void* handle) { (void)handle; }

#endif
