/* A stand-in outside comm library for the terminal API's serial, USB and
   relayed links: the EMBUDP_ entry points with the raw packet signatures.
   Packets travel as UDP datagrams to 127.0.0.1 on the port the test sets,
   so the terminal simulator answers them. The library records what it was
   given (INIT's parameters, modem texts) for the test to read back; its
   protocol name comes from the build (API_COMMLIB_NAME). The same source is
   built under each file name the terminal API loads. */
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "ovx/comm.h"

#define FIXTURE_API __attribute__((visibility("default")))

#ifndef API_COMMLIB_NAME
#define API_COMMLIB_NAME "RS232"
#endif

struct api_link {
  int fd;
  int stop; /* read and written with __atomic builtins */
};

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static int g_peer_port;
static int g_inits;
static int g_open_links;
static char g_address[64];
static int g_port = -1, g_speed = -1, g_package = -1, g_timeout = -1, g_flags = -1;
static char g_modem[512]; /* texts sent to the modem, each followed by '|' */
static char g_last_modem[128];

/* --- Test hooks --- */

FIXTURE_API void api_commlib_set_peer(int port) {
  pthread_mutex_lock(&g_lock);
  g_peer_port = port;
  pthread_mutex_unlock(&g_lock);
}

FIXTURE_API void api_commlib_reset(void) {
  pthread_mutex_lock(&g_lock);
  g_inits = 0;
  g_address[0] = '\0';
  g_port = g_speed = g_package = g_timeout = g_flags = -1;
  g_modem[0] = '\0';
  g_last_modem[0] = '\0';
  pthread_mutex_unlock(&g_lock);
}

FIXTURE_API int api_commlib_inits(void) {
  pthread_mutex_lock(&g_lock);
  const int n = g_inits;
  pthread_mutex_unlock(&g_lock);
  return n;
}

FIXTURE_API int api_commlib_open_links(void) {
  pthread_mutex_lock(&g_lock);
  const int n = g_open_links;
  pthread_mutex_unlock(&g_lock);
  return n;
}

/* What the last INIT was given: fields[0..4] = port, speed, PackageSize,
   time-out, flags; the address text into address[0..cap). */
FIXTURE_API void api_commlib_last_init(int* fields, char* address, int cap) {
  pthread_mutex_lock(&g_lock);
  fields[0] = g_port;
  fields[1] = g_speed;
  fields[2] = g_package;
  fields[3] = g_timeout;
  fields[4] = g_flags;
  snprintf(address, (size_t)cap, "%s", g_address);
  pthread_mutex_unlock(&g_lock);
}

FIXTURE_API void api_commlib_modem_texts(char* out, int cap) {
  pthread_mutex_lock(&g_lock);
  snprintf(out, (size_t)cap, "%s", g_modem);
  pthread_mutex_unlock(&g_lock);
}

static long long now_ms(void) {
  struct timeval tv;
  gettimeofday(&tv, NULL);
  return (long long)tv.tv_sec * 1000 + tv.tv_usec / 1000;
}

/* --- Entry points --- */

FIXTURE_API void* EMBUDP_INIT(ST_COMM_PARAMS* params, const char* address, uint16_t port,
                              int speed) {
  pthread_mutex_lock(&g_lock);
  ++g_inits;
  snprintf(g_address, sizeof g_address, "%s", address != NULL ? address : "(null)");
  g_port = port;
  g_speed = speed;
  g_package = params != NULL ? params->PackageSize : -1;
  g_timeout = params != NULL ? params->timeout : -1;
  g_flags = params != NULL ? params->flags : -1;
  const int peer = g_peer_port;
  pthread_mutex_unlock(&g_lock);
  if (peer <= 0) return NULL; /* no terminal behind this link */
  struct sockaddr_in sa;
  memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons((uint16_t)peer);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return NULL;
  if (connect(fd, (struct sockaddr*)&sa, sizeof sa) != 0) {
    close(fd);
    return NULL;
  }
  struct api_link* link = calloc(1, sizeof *link);
  if (link == NULL) {
    close(fd);
    return NULL;
  }
  link->fd = fd;
  pthread_mutex_lock(&g_lock);
  ++g_open_links;
  pthread_mutex_unlock(&g_lock);
  return link;
}

FIXTURE_API int EMBUDP_CLOSE(void* handle) {
  struct api_link* link = handle;
  if (link == NULL) return 1;
  pthread_mutex_lock(&g_lock);
  --g_open_links;
  pthread_mutex_unlock(&g_lock);
  close(link->fd);
  free(link);
  return 1;
}

FIXTURE_API int EMBUDP_TERMINALREAD(void* handle) {
  if (handle != NULL) __atomic_store_n(&((struct api_link*)handle)->stop, 1, __ATOMIC_RELAXED);
  return 1;
}

FIXTURE_API const char* EMBUDP_NAME(void* handle) {
  (void)handle;
  return API_COMMLIB_NAME;
}

FIXTURE_API int EMBUDP_SEND(void* handle, const unsigned char* data, int length) {
  struct api_link* link = handle;
  if (link == NULL || data == NULL || length < 0) return -1;
  const ssize_t n = send(link->fd, data, (size_t)length, 0);
  return n < 0 ? -1 : (int)n;
}

/* One datagram within `timeout` ms: its length (cut to size), 0 on
   time-out or stop. */
FIXTURE_API int EMBUDP_READ(void* handle, unsigned char* buffer, int size, int timeout) {
  struct api_link* link = handle;
  if (link == NULL) return -1;
  __atomic_store_n(&link->stop, 0, __ATOMIC_RELAXED);
  const long long deadline = now_ms() + (timeout > 0 ? timeout : 0);
  for (;;) {
    if (__atomic_load_n(&link->stop, __ATOMIC_RELAXED)) return 0;
    const long long left = deadline - now_ms();
    if (left <= 0) return 0;
    struct pollfd p = {link->fd, POLLIN, 0};
    if (poll(&p, 1, left > 50 ? 50 : (int)left) <= 0) continue;
    unsigned char scratch[1];
    unsigned char* into = buffer != NULL && size > 0 ? buffer : scratch;
    const int cap = buffer != NULL && size > 0 ? size : 1;
    const ssize_t r = recv(link->fd, into, (size_t)cap, 0);
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return 0; /* e.g. nothing listening: like silence */
    }
    return buffer != NULL && size > 0 ? (int)r : 0;
  }
}

FIXTURE_API int EMBUDP_SENDTOMODEM(void* handle, const unsigned char* text, int length) {
  (void)handle;
  if (text == NULL || length < 0) return -1;
  pthread_mutex_lock(&g_lock);
  const size_t used = strlen(g_modem);
  if (used + (size_t)length + 2 < sizeof g_modem) {
    memcpy(g_modem + used, text, (size_t)length);
    g_modem[used + (size_t)length] = '|';
    g_modem[used + (size_t)length + 1] = '\0';
  }
  const size_t keep = (size_t)length < sizeof g_last_modem - 1 ? (size_t)length : sizeof g_last_modem - 1;
  memcpy(g_last_modem, text, keep);
  g_last_modem[keep] = '\0';
  pthread_mutex_unlock(&g_lock);
  return length;
}

/* The modem's echo and result line: "OK" to everything, "CONNECT" to a dial. */
FIXTURE_API int EMBUDP_READFROMMODEM(void* handle, unsigned char* buffer, int size, int timeout) {
  (void)handle;
  (void)timeout;
  char answer[192];
  pthread_mutex_lock(&g_lock);
  const int dial = strncmp(g_last_modem, "ATD", 3) == 0;
  snprintf(answer, sizeof answer, "%s\r\n%s\r\n", g_last_modem, dial ? "CONNECT 9600" : "OK");
  pthread_mutex_unlock(&g_lock);
  if (buffer == NULL || size <= 0) return 0;
  const int n = (int)strlen(answer) < size ? (int)strlen(answer) : size;
  memcpy(buffer, answer, (size_t)n);
  return n;
}
