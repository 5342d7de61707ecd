// Terminal search: one request broadcast through a throw-away link and the
// distinct answers collected for a fixed time as text lines.
#pragma once

#include <cstdint>

#include "standalone/engine/handle_header.h"

namespace ovx {

// XEMBPRO_BROADCAST: the number of answers; 0 when the transport can't be
// found or opened.
int broadcastSearch(const char* library, const char* address, const uint8_t* request,
                    int requestLength, char* output, int* length, int collectMs);

// Sends the request on the open link and collects answers (more than 10
// bytes, beginning with "X", not seen before) into output, each followed
// by CR LF, while they fit. *length in: capacity; out: bytes written.
int CollectBroadcastReplies(_HandleHeader* h, const uint8_t* request, int requestLength,
                            char* output, int* length, int collectMs);

}  // namespace ovx
