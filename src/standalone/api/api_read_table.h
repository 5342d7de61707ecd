// The generic table read (command 7 with a one-byte table parameter) that
// device-information index -5 hands the caller's buffer to.
#pragma once

#include <cstdint>

#include "standalone/api/terminal_api.h"

namespace ovx {

// Reads the table named by buffer[0] into buffer[0..size). 1 on
// CMD_ACK_OK, 4 when size cannot hold the request, else -2.
int readGenericTable(TerminalApi& api, uint8_t* buffer, int size);

}  // namespace ovx
