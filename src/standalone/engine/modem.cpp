// Modem dial-up before the terminal session: AT commands handed to the
// link's modem entries and answered through the worker in AT mode.
#include <cstdio>
#include <cstring>

#include "runtime/log.h"
#include "runtime/sync.h"
#include "standalone/engine/commpro_thread.h"
#include "standalone/engine/exchange.h"
#include "standalone/engine/session.h"

namespace ovx {

namespace {

constexpr int kAtTimeout = 3000;
constexpr int kDialTimeout = 30000;
constexpr int kAtTries = 2;

// The text and time-out of an AT command code.
int atCommandText(_HandleHeader* h, int32_t code, char* text, size_t size) {
  switch (code) {
    case 5000: std::snprintf(text, size, "AT\r"); return kAtTimeout;
    case 5001: std::snprintf(text, size, "ATD%s\r", h->phoneNumber); return kDialTimeout;
    case 5002: std::snprintf(text, size, "+++\r"); return kAtTimeout;
    case 5003: std::snprintf(text, size, "+++ATH\r"); return kAtTimeout;
    default: std::snprintf(text, size, "ATH\r"); return kAtTimeout;
  }
}

// Sends the text under both locks; 1 done without an answer to wait for,
// 0 sent (await the answer), -1 this try failed.
int sendAtText(_HandleHeader* h, const char* text, int length) {
  Mutex::Autolock hold(*h->connectionLock);
  h->worker->ensureRunning();
  if (h->TERMINALREAD != nullptr) h->TERMINALREAD(h->commHandle);
  if (h->replyBuffer != nullptr)
    std::memset(h->replyBuffer, 0, static_cast<size_t>(h->replyBufferAllocated));
  const int r = h->SENDTOMODEM(h->commHandle, reinterpret_cast<const unsigned char*>(text),
                               length);
  h->atAnswerCount = 0;
  if (r == 0) return 1;
  return r < 0 ? -1 : 0;
}

// The answer after the echo begins with `expected`.
bool answerBegins(_HandleHeader* h, const char* expected) {
  const int capacity = h->replyCapacity();
  const int at = SkipModemEcho(h->replyBuffer, capacity);
  if (at < 0) return false;
  const size_t n = std::strlen(expected);
  return static_cast<size_t>(capacity - at) >= n &&
         std::memcmp(h->replyBuffer + at, expected, n) == 0;
}

}  // namespace

int SkipModemEcho(const uint8_t* text, int length) {
  if (text == nullptr) return -1;
  int seen = 0;
  for (int i = 0; i < length; ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (++seen == 3) return i + 1;
    }
  }
  return -1;
}

int SendATCmdToModem(_HandleHeader* h, int32_t code) {
  if (h == nullptr || h->worker == nullptr || h->SENDTOMODEM == nullptr ||
      h->commHandle == nullptr)
    return 0;
  char text[kPhoneNumberMax + 8];
  const int timeout = atCommandText(h, code, text, sizeof(text));
  const int length = static_cast<int>(std::strlen(text));
  h->atCommandLength = length;
  h->atCommandCode = code;
  for (int attempt = 0; attempt < kAtTries; ++attempt) {
    ExchangeLock hold(h);
    const int sent = sendAtText(h, text, length);
    if (sent == 1) return 1;
    if (sent < 0) continue;
    if (h->worker->awaitHandOver(timeout)) OVX_LOGD("wait_worker_state timeout %d\n", timeout);
    if (h->atAnswerCount > 0) return 1;
  }
  return 0;
}

int ModemDialup(_HandleHeader* h) {
  int result = 0;
  if (SendATCmdToModem(h, 5000) == 1 && answerBegins(h, "OK") &&
      SendATCmdToModem(h, 5001) == 1 && answerBegins(h, "CONNECT"))
    result = 1;
  OVX_LOGD("---ModemDialup result = %d\n", result);
  return result;
}

}  // namespace ovx
