/* Comm modules: the record through which both protocol engines reach a link,
   its open parameters, the process-wide registry, and the operations of the
   built-in TCP and UDP modules. */
#ifndef OVX_COMM_H
#define OVX_COMM_H

#include <stdint.h>

#include "ovx/export.h"

OVX_BEGIN_DECLS

/* Open parameters, filled by the engine before INIT. 16 bytes, no padding. */
typedef struct ST_COMM_PARAMS {
  uint16_t header;    /* header byte, 0xAA */
  uint16_t address;   /* bus address; the engines store the port */
  uint16_t tail;      /* tail byte, 0x55 */
  uint16_t flags;     /* bit 0: dump every frame sent and received */
  int32_t timeout;    /* milliseconds; TCP: socket send and receive time-out */
  int32_t PackageSize; /* largest Dorn frame payload the engine sends */
} ST_COMM_PARAMS;

#define COMM_FLAG_DUMP 0x0001

/* Carried at the front of a Dorn frame's payload in session mode. */
typedef struct _SessionHdr_ {
  uint16_t session_id;
  uint16_t reply_counter;
} _SessionHdr_;

typedef void* (*COMM_INIT_PROC)(ST_COMM_PARAMS* params, const char* address, uint16_t port,
                                int speed);
typedef int (*COMM_CLOSE_PROC)(void* handle);
typedef int (*COMM_SEND_PROC)(void* handle, const unsigned char* data, int length);
typedef int (*COMM_READ_PROC)(void* handle, unsigned char* buffer, int size, int timeout);
typedef int (*COMM_TERMINALREAD_PROC)(void* handle);
typedef const char* (*COMM_NAME_PROC)(void* handle);
typedef void (*COMM_FLUSH_PROC)(void* handle);
typedef int (*COMM_SENDTOMODEM_PROC)(void* handle, const unsigned char* text, int length);
typedef int (*COMM_READFROMMODEM_PROC)(void* handle, unsigned char* buffer, int size,
                                       int timeout);
typedef int (*COMM_ERROR_PROC)(int reserved);
typedef int (*COMM_SENDCMD_PROC)(void* handle, int command, const unsigned char* data,
                                 int length, _SessionHdr_* header);
typedef int (*COMM_READCMD_PROC)(void* handle, int* command, unsigned char* buffer, int* length,
                                 int timeout);

/* A comm module: two names and twelve operation slots (null when not
   provided); fourteen machine words. */
typedef struct ST_COMM_MODULE {
  const char* protocol; /* e.g. "TCP" */
  const char* library;  /* e.g. "tcpcomm" */
  COMM_INIT_PROC INIT;
  COMM_CLOSE_PROC CLOSE;
  COMM_SEND_PROC SEND;
  COMM_READ_PROC READ;
  COMM_TERMINALREAD_PROC TERMINALREAD;
  COMM_NAME_PROC NAME;
  COMM_FLUSH_PROC FLUSH;
  COMM_SENDTOMODEM_PROC SENDTOMODEM;
  COMM_READFROMMODEM_PROC READFROMMODEM;
  COMM_ERROR_PROC ERROR;
  COMM_SENDCMD_PROC SENDCMD;
  COMM_READCMD_PROC READCMD;
} ST_COMM_MODULE;

/* Registry of 16 modules. install: 0, or -1 when the protocol is already
   registered or the table is full. */
OVX_API int install_comm_module(ST_COMM_MODULE* module);
OVX_API ST_COMM_MODULE* find_comm_module_by_proto(const char* protocol);
/* Library names match when the shorter of the two is a prefix of the other. */
OVX_API ST_COMM_MODULE* find_comm_module_by_library(const char* library);
OVX_API int uninstall_comm_module(const char* protocol);
OVX_API int free_comm_modules(void);

/* TCP module. */
OVX_API void* tcpcomm_INIT(ST_COMM_PARAMS* params, const char* address, uint16_t port, int speed);
OVX_API int tcpcomm_CLOSE(void* handle);
OVX_API const char* tcpcomm_NAME(void* handle);
OVX_API int tcpcomm_TERMINALREAD(void* handle);
OVX_API int tcpcomm_SENDCMD(void* handle, int command, const unsigned char* data, int length,
                            _SessionHdr_* header);
OVX_API int tcpcomm_READCMD(void* handle, int* command, unsigned char* buffer, int* length,
                            int timeout);
OVX_API int tcpcomm_SEND(void* handle, const unsigned char* data, int length);
OVX_API int tcpcomm_READ(void* handle, unsigned char* buffer, int size, int timeout);
OVX_API int tcpcomm_PREREAD(void* handle);

/* UDP module. */
OVX_API void* udpcomm_INIT(ST_COMM_PARAMS* params, const char* address, uint16_t port, int speed);
OVX_API int udpcomm_CLOSE(void* handle);
OVX_API const char* udpcomm_NAME(void* handle);
OVX_API int udpcomm_TERMINALREAD(void* handle);
OVX_API int udpcomm_SENDCMD(void* handle, int command, const unsigned char* data, int length,
                            _SessionHdr_* header);
OVX_API int udpcomm_READCMD(void* handle, int* command, unsigned char* buffer, int* length,
                            int timeout);
OVX_API int udpcomm_SEND(void* handle, const unsigned char* data, int length);
OVX_API int udpcomm_READ(void* handle, unsigned char* buffer, int size, int timeout);
OVX_API int udpcomm_PREREAD(void* handle);

OVX_END_DECLS

#endif
