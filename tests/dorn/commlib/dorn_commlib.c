/* A stand-in outside comm library for the panel client's tests: the
   EMBUDP_ entry points with the Dorn-frame signatures, over a TCP socket to
   127.0.0.1. It builds and parses the frames itself. A closed or reset link
   is reported as -308 (link lost). Built a second time without EMBUDP_READ. */
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "ovx/comm.h"

#define FIXTURE_API __attribute__((visibility("default")))
#define LINK_LOST (-308)

/* One open connection, allocated by EMBUDP_INIT and freed by EMBUDP_CLOSE; callers hold it as an
   opaque handle. */
struct fixture_link {
  int fd;
  /* Set by EMBUDP_TERMINALREAD and checked before each wait in read_exact. Nothing clears it, so
     it holds for the rest of the link's life. */
  volatile int stop;
  int frame_capacity; /* PackageSize + 16 */
};

/* These belong to the whole library and are shared by all links. */
static int g_flushes;
static int g_last_error;
static int g_open_links;
static int g_inits_left = -1; /* -1: every INIT may succeed */

/* Test hooks: FLUSH calls so far, links open now, and "the next `n` INIT
   calls succeed, later ones fail with `error`" (n < 0 turns it off). */
FIXTURE_API int dorn_commlib_flushes(void) { return g_flushes; }
FIXTURE_API int dorn_commlib_open_links(void) { return g_open_links; }
FIXTURE_API void dorn_commlib_fail_inits_after(int n, int error) {
  /* With n = 1 the next INIT succeeds and lowers this to 0, and from then on each one fails. A
     negative value is never counted down. */
  g_inits_left = n;
  g_last_error = error;
}

/* CRC-16/ARC: start value 0, low bit first, polynomial 0x8005 in its reflected form 0xA001. The
   text "123456789" gives 0xBB3D. */
static unsigned short crc16_arc(const unsigned char* p, int n) {
  unsigned short crc = 0;
  for (int i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (unsigned short)((crc >> 1) ^ 0xA001) : (unsigned short)(crc >> 1);
  }
  return crc;
}

static long long now_ms(void) {
  struct timeval tv;
  gettimeofday(&tv, NULL);
  return (long long)tv.tv_sec * 1000 + tv.tv_usec / 1000;
}

FIXTURE_API void* EMBUDP_INIT(ST_COMM_PARAMS* params, const char* address, uint16_t port,
                              int speed) {
  (void)speed;
  struct sockaddr_in sa;
  memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  /* The address must be numeric, since inet_pton resolves no host names. Checking arguments first
     means a bad call does not use up one of the INITs allowed by the hook. */
  if (params == NULL || address == NULL || port == 0 || inet_pton(AF_INET, address, &sa.sin_addr) != 1) {
    g_last_error = -203;
    return NULL;
  }
  /* g_last_error already holds the code given to the hook, so EMBUDP_ERROR reports it. */
  if (g_inits_left == 0) return NULL;
  if (g_inits_left > 0) --g_inits_left;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return NULL;
  if (connect(fd, (struct sockaddr*)&sa, sizeof sa) != 0) {
    /* Saved before close, which may change errno. */
    g_last_error = -errno;
    close(fd);
    return NULL;
  }
  struct fixture_link* link = calloc(1, sizeof *link);
  if (link == NULL) {
    close(fd);
    return NULL;
  }
  link->fd = fd;
  link->frame_capacity = params->PackageSize + 16;
  /* Counted only once nothing more can fail, so the error paths above need no correction. */
  ++g_open_links;
  return link;
}

FIXTURE_API int EMBUDP_CLOSE(void* handle) {
  struct fixture_link* link = handle;
  if (link == NULL) return 1;
  --g_open_links;
  close(link->fd);
  free(link);
  return 1;
}

FIXTURE_API int EMBUDP_TERMINALREAD(void* handle) {
  ((struct fixture_link*)handle)->stop = 1;
  return 1;
}

FIXTURE_API const char* EMBUDP_NAME(void* handle) {
  (void)handle;
  return "TCPLIB";
}

FIXTURE_API int EMBUDP_ERROR(int reserved) {
  (void)reserved;
  /* The last INIT failure or the code set by the hook. Send and read errors appear only in those
     functions' return values. */
  return g_last_error;
}

FIXTURE_API void EMBUDP_FLUSH(void* handle) {
  (void)handle;
  ++g_flushes;
}

FIXTURE_API int EMBUDP_SEND(void* handle, int command, const unsigned char* data, int length,
                            _SessionHdr_* header) {
  struct fixture_link* link = handle;
  const int hdr = header != NULL ? 4 : 0;
  /* A frame adds 8 bytes: five in front (0xAA, 0x01, command, two length bytes) and three behind
     (two CRC bytes, 0x55). For a package size of 5120 the limit is 5136, leaving 5124 data bytes
     with a session header and 5128 without. */
  if (link == NULL || length < 0 || length + hdr + 8 > link->frame_capacity) return -110;
  unsigned char* frame = malloc((size_t)(length + hdr + 8));
  if (frame == NULL) return -1;
  /* The length field counts the session header too. Ten data bytes with a header give L = 14 and a
     frame of 22 bytes; the field is stored low byte first. */
  const int L = length + hdr;
  frame[0] = 0xAA;
  frame[1] = 0x01;
  frame[2] = (unsigned char)command;
  frame[3] = (unsigned char)L;
  frame[4] = (unsigned char)(L >> 8);
  if (header != NULL) {
    frame[5] = (unsigned char)header->session_id;
    frame[6] = (unsigned char)(header->session_id >> 8);
    frame[7] = (unsigned char)header->reply_counter;
    frame[8] = (unsigned char)(header->reply_counter >> 8);
  }
  if (length > 0) memcpy(frame + 5 + hdr, data, (size_t)length);
  /* The CRC leaves out the leading 0xAA and runs to the end of the data. For L = 14 it covers
     bytes 1 to 18 and is stored at 19 and 20, before the 0x55 at 21. */
  const unsigned short crc = crc16_arc(frame + 1, L + 4);
  frame[5 + L] = (unsigned char)crc;
  frame[6 + L] = (unsigned char)(crc >> 8);
  frame[7 + L] = 0x55;
  int done = 0;
  /* send may accept only part of the frame, so the rest is offered again. MSG_NOSIGNAL turns a
     broken connection into EPIPE instead of a SIGPIPE that would end the test program. */
  while (done < L + 8) {
    const ssize_t n = send(link->fd, frame + done, (size_t)(L + 8 - done), MSG_NOSIGNAL);
    if (n <= 0) {
      free(frame);
      return errno == EPIPE || errno == ECONNRESET ? LINK_LOST : -1;
    }
    done += (int)n;
  }
  free(frame);
  return done;
}

#ifndef DORN_COMMLIB_NO_READ
/* Reads exactly n bytes before the deadline: n, 0 (time-out or stop), or -308. */
static int read_exact(struct fixture_link* link, unsigned char* out, int n, long long deadline) {
  int got = 0;
  while (got < n) {
    if (link->stop) return 0;
    const long long left = deadline - now_ms();
    if (left <= 0) return 0;
    struct pollfd p = {link->fd, POLLIN, 0};
    /* Waits at most 100 ms at a time so that a stop request is noticed soon, even under a long
       deadline. */
    if (poll(&p, 1, left > 100 ? 100 : (int)left) <= 0) continue;
    const ssize_t r = recv(link->fd, out + got, (size_t)(n - got), 0);
    /* Zero bytes after a successful poll mean that the peer closed the connection. */
    if (r == 0) return LINK_LOST;
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return LINK_LOST;
    }
    got += (int)r;
  }
  return n;
}

FIXTURE_API int EMBUDP_READ(void* handle, int* command, unsigned char* buffer, int* length,
                            int timeout) {
  struct fixture_link* link = handle;
  if (link == NULL) return -1;
  /* One deadline covers header and body together, so timeout limits the whole frame rather than
     each part. */
  const long long deadline = now_ms() + timeout;
  unsigned char head[5];
  int r = read_exact(link, head, 5, deadline);
  if (r <= 0) return r;
  if (head[0] != 0xAA) return -117;
  /* L comes from the wire, so it is checked against the link's capacity before it sizes the
     allocation. */
  const int L = head[3] | (head[4] << 8);
  if (L + 8 > link->frame_capacity) return -111;
  unsigned char* frame = malloc((size_t)(L + 8));
  if (frame == NULL) return -1;
  memcpy(frame, head, 5);
  /* Reads L bytes plus the CRC and the end byte. Running out of time here means a frame was cut
     short, reported as -117, while 0 above means that no full header came. */
  r = read_exact(link, frame + 5, L + 3, deadline);
  if (r <= 0) {
    free(frame);
    return r == 0 ? -117 : r;
  }
  const unsigned short crc = (unsigned short)(frame[5 + L] | (frame[6 + L] << 8));
  if (crc != crc16_arc(frame + 1, L + 4)) {
    free(frame);
    return -9;
  }
  *command = frame[2];
  if (length != NULL) {
    /* On entry *length is the buffer's capacity; on return it is the L bytes copied, session
       header included, or -112 if they do not fit. Without a buffer it is left alone unless the
       frame is empty. The frame is consumed and L + 8 returned in each case. */
    const int capacity = buffer != NULL ? *length : 0;
    if (capacity >= L) {
      if (L > 0) memcpy(buffer, frame + 5, (size_t)L);
      *length = L;
    } else if (capacity > 0) {
      *length = -112;
    }
  }
  free(frame);
  return L + 8;
}
#endif
