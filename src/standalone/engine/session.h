// Opening and closing terminal connections: the transport choice, the
// buffers and link parameters, the connect handshake with optional
// authentication, the modem dial-up, and the process-wide open status.
#pragma once

#include <cstdint>

#include "standalone/engine/handle_header.h"

namespace ovx {

// Status of the last open (XEMBPRO_LASTERROR).
constexpr int kOpenOk = 0;
constexpr int kOpenNoTransport = -1;
constexpr int kOpenLinkFailed = -2;
constexpr int kOpenNotAccepted = -5;
constexpr int kOpenAuthRefused = -6;

int lastOpenStatus();

// Binds the comm module registered under `library` (by library name;
// "netlnk.qdl" is the UDP module) or the comm library of that file name.
// 0, or -1 when neither is found or the library lacks a required entry.
int LoadCommLibrary(_HandleHeader* h, const char* library);

struct OpenRequest {
  const char* library = nullptr;
  const char* address = nullptr;
  uint16_t port = 0;
  int speed = 0;
  ovx_terminal_event_fn callback = nullptr;
  int userValue = 0;
  uint32_t password = 0;
  const char* phoneNumber = nullptr;  // extended open only
};

// XEMBPRO_INIT and XEMBPRO_INITEX. Null on failure (status set).
_HandleHeader* openTerminal(const OpenRequest& request);
_HandleHeader* openTerminalEx(const OpenRequest& request);

// XEMBPRO_CLOSE. Null is ignored.
void closeTerminal(_HandleHeader* h);

// True when the link's protocol name begins with `kind` ("TCP", "RS232",
// "USBSTD" ...).
bool linkIs(_HandleHeader* h, const char* kind);

// A link dialled through a modem keeps its worker reading modem text, so
// it carries no packet exchanges: true (code CMD_ACK_ERROR_CMD, logged)
// when `h` is such a link.
bool refuseDialledExchange(_HandleHeader* h, uint16_t* code);

// Modem commands by code (5000 "AT", 5001 dial, 5002 "+++", 5003 hang-up,
// other "ATH"): 1 when the modem answered, else 0.
int SendATCmdToModem(_HandleHeader* h, int32_t code);
// "AT" must be answered "OK" and the dial "CONNECT": 1, else 0.
int ModemDialup(_HandleHeader* h);
// Offset just past the third CR or LF in text[0..length), or -1.
int SkipModemEcho(const uint8_t* text, int length);

}  // namespace ovx
