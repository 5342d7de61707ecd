// The comm module record and its open parameters as the engines see them,
// with their layouts pinned: the record is fourteen machine words on every
// target, the parameters sixteen bytes.
#pragma once

#include <cstddef>

#include "ovx/comm.h"

namespace ovx {

static_assert(sizeof(ST_COMM_MODULE) == 14 * sizeof(void*), "module record is 14 words");
static_assert(offsetof(ST_COMM_MODULE, INIT) == 2 * sizeof(void*), "INIT is slot 2");
static_assert(offsetof(ST_COMM_MODULE, FLUSH) == 8 * sizeof(void*), "FLUSH is slot 8");
static_assert(offsetof(ST_COMM_MODULE, READCMD) == 13 * sizeof(void*), "READCMD is slot 13");

static_assert(sizeof(ST_COMM_PARAMS) == 16, "open parameters are 16 bytes");
static_assert(offsetof(ST_COMM_PARAMS, address) == 2, "address at 2");
static_assert(offsetof(ST_COMM_PARAMS, tail) == 4, "tail at 4");
static_assert(offsetof(ST_COMM_PARAMS, flags) == 6, "flags at 6");
static_assert(offsetof(ST_COMM_PARAMS, timeout) == 8, "time-out at 8");
static_assert(offsetof(ST_COMM_PARAMS, PackageSize) == 12, "PackageSize at 12");

static_assert(sizeof(_SessionHdr_) == 4, "session header is 4 bytes");

// Module result codes shared by the built-in modules.
enum CommResult : int {
  kCommSendFailed = -1,
  // The link is gone: the peer closed it (end of stream), reset it, or a
  // send found it broken. Reported at once by reads and sends of every
  // built-in module that can tell (TCP, Bluetooth); both engines end the
  // exchange on it without retrying.
  kCommLinkLost = -308,
  kCommTooLarge = -110,       // frame or envelope would not fit the send buffer
  kCommFrameTooLong = -111,   // announced frame longer than the receive buffer
  kCommPayloadTooLong = -112, // stored in the length out-parameter only
  kCommBadFrame = -117,       // bad head byte, incomplete or short frame
  kCommBadCrc = -9,
};

}  // namespace ovx
