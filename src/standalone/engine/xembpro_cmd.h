// Single commands, uploads and upload-then-command exchanges over an open
// terminal connection (the engine side of XEMBPRO_SENDCMD, _SENDDATA and
// _SENDCMDDATA).
#pragma once

#include <cstdint>

#include "standalone/engine/handle_header.h"

namespace ovx {

// One command with outer tries and the version and storage-counter
// caches. `buffer` carries `sendLength` parameter bytes out and at most
// `capacity` reply bytes back. Returns the last exchange's result.
int32_t sendCommand(_HandleHeader* h, uint16_t* code, uint8_t* buffer, int capacity,
                    int sendLength, int timeoutMs);

// Uploads `length` bytes in blocks of the reply-buffer size less 8. 1 when
// delivered (or length 0), else 0.
int sendData(_HandleHeader* h, const uint8_t* data, int length, int timeoutMs);

// Upload, hash check, the command, freeing the terminal's buffer.
int32_t sendCommandData(_HandleHeader* h, uint16_t* code, const uint8_t* data, int dataLength,
                        uint8_t* parameters, int parameterLength, int timeoutMs);

}  // namespace ovx
