// Internal twins of the session functions that other terminal-API code
// calls (the connect sequence, later Parts).
#pragma once

#include "standalone/api/terminal_api.h"

namespace ovx {

// Command 1100: 1 on CMD_ACK_OK with the version text in out[0..50) (at
// most 49 characters and the zero), else -2.
int readFirmwareVersion(TerminalApi& api, char* out);

// Command 500 with the 4-byte mask: 1 on CMD_ACK_OK, else -2.
int registerEvents(TerminalApi& api, int eventMask);

}  // namespace ovx
