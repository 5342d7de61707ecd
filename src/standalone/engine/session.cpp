#include "standalone/engine/session.h"

#include <atomic>
#include <cstring>

#include "runtime/log.h"
#include "runtime/platform.h"
#include "runtime/strlist.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/comm_key.h"
#include "standalone/engine/commpro_thread.h"
#include "standalone/engine/xembpro_cmd.h"
#include "transport/comm_library.h"
#include "transport/comm_registry.h"

namespace ovx {

namespace {

// One value for all handles: with opens running on several threads, the last store wins. Relaxed
// order is enough because no other data is published through it.
std::atomic<int> gOpenStatus{kOpenOk};

constexpr int kPackageSize = 5120;
constexpr int kLargeBuffer = 65536;
constexpr int kSmallBuffer = 1032;
constexpr int kUsbBuffer = 512;
constexpr int kUsbSendAllocated = 1032;
constexpr int kUsbReplyAllocated = 3096;
constexpr int kTcpLinkTimeout = 1000;
constexpr int kOtherLinkTimeout = 10000;
constexpr int kConnectTimeout = 10000;
constexpr int kConnectTimeoutEx = 5000;
constexpr int kConnectTimeoutDialled = 9000;
constexpr int kAuthTimeout = 5000;
constexpr int kHangUpCommand = 5003;
constexpr char kConnectPayload[] = "client=phone";  // sent with its NUL

void setStatus(int status) { gOpenStatus.store(status, std::memory_order_relaxed); }

void fillLinkParams(_HandleHeader* h, uint16_t port, int timeout) {
  h->linkParams.header = 0xAA;
  h->linkParams.address = port;
  h->linkParams.tail = 0x55;
  h->linkParams.flags = COMM_FLAG_DUMP;
  h->linkParams.timeout = timeout;
  h->linkParams.PackageSize = kPackageSize;
}

// `extended` is tested first, so such an open gets the large buffers whatever its link is.
bool allocateForLink(_HandleHeader* h, bool extended) {
  if (extended || linkIs(h, "TCP"))
    return allocateExchangeBuffers(h, kLargeBuffer, kLargeBuffer, kLargeBuffer, kLargeBuffer);
  if (linkIs(h, "USBSTD"))
    return allocateExchangeBuffers(h, kUsbBuffer, kUsbSendAllocated, kUsbBuffer,
                                   kUsbReplyAllocated);
  return allocateExchangeBuffers(h, kSmallBuffer, kSmallBuffer, kSmallBuffer, kSmallBuffer);
}

// The connect command and, when the terminal demands it, the key.
// Returns the open status.
int handshake(_HandleHeader* h, const OpenRequest& request, bool extended, int connectTimeout) {
  uint8_t payload[sizeof(kConnectPayload)];
  std::memcpy(payload, kConnectPayload, sizeof(payload));
  uint16_t code = CMD_CONNECT;
  // The plain open sends the 13 bytes of the payload, the extended one sends the command with no
  // data.
  const int32_t r = sendCommand(h, &code, payload, 0, extended ? 0 : sizeof(payload),
                                connectTimeout);
  OVX_LOGD("returned cmd: %d\n", code);
  if (code != CMD_ACK_OK && code != CMD_ACK_UNAUTH) return kOpenNotAccepted;
  // The low 16 bits of the result are the session id. It has to be stored before the key is made,
  // because the key is derived from it.
  h->sessionId = static_cast<uint16_t>(r & 0xFFFF);
  h->requestCounter.store(1);
  if (code == CMD_ACK_OK) return kOpenOk;
  // An interim value, seen by lastOpenStatus while the key is being checked; open() overwrites it
  // with the returned status.
  setStatus(kOpenAuthRefused);
  uint8_t key[kCommKeySize];
  makeCommKey(request.password, h->sessionId, static_cast<uint8_t>(pd_get_ticks() & 0xFF), key);
  code = CMD_AUTH;
  sendCommand(h, &code, key, kCommKeySize, kCommKeySize, kAuthTimeout);
  // The key is needed for this one exchange only, so it is wiped before any return.
  wipeSecret(key, kCommKeySize);
  if (code == CMD_ACK_OK) return kOpenOk;
  // Only the plain open tells a refused key apart; the extended one reports it as
  // kOpenNotAccepted.
  if (code == CMD_ACK_UNAUTH && !extended) return kOpenAuthRefused;
  return kOpenNotAccepted;
}

void releaseFailedOpen(_HandleHeader* h, bool dialled) {
  // A dialled line is hung up rather than left open.
  if (dialled) SendATCmdToModem(h, kHangUpCommand);
  destroyHandleHeader(h);
}

// The handle returned belongs to the caller, who ends it with closeTerminal. Every failure after
// its creation destroys it here, so no half-open handle gets out.
_HandleHeader* open(const OpenRequest& request, bool extended) {
  _HandleHeader* h = createHandleHeader();
  if (h == nullptr) {
    setStatus(kOpenNoTransport);
    return nullptr;
  }
  if (LoadCommLibrary(h, request.library) != 0) {
    setStatus(kOpenNoTransport);
    destroyHandleHeader(h);
    return nullptr;
  }
  // The plain open ignores a phone number in the request, so only extended opens can dial.
  const char* phone = extended ? request.phoneNumber : nullptr;
  if (phone != nullptr && std::strlen(phone) > static_cast<size_t>(kPhoneNumberMax)) {
    OVX_LOGW("phone number longer than %d characters\n", kPhoneNumberMax);
    setStatus(kOpenNotAccepted);
    destroyHandleHeader(h);
    return nullptr;
  }
  if (!extended && request.callback == nullptr) {
    // Without a callback the connection would have no worker to read its
    // replies: refused before the link is opened.
    OVX_LOGE("dornmode of stdsdk not supported\n");
    setStatus(kOpenNoTransport);
    destroyHandleHeader(h);
    return nullptr;
  }
  h->options = sl::create("=");
  if (h->options == nullptr || !allocateForLink(h, extended)) {
    setStatus(kOpenNoTransport);
    destroyHandleHeader(h);
    return nullptr;
  }
  // The condition covers both tests: extended or TCP gives 1000, everything else 10000.
  const int linkTimeout = extended || linkIs(h, "TCP") ? kTcpLinkTimeout : kOtherLinkTimeout;
  fillLinkParams(h, request.port, linkTimeout);
  h->eventCallback = request.callback;
  h->userValue = request.userValue;
  h->exchangeMode = kExchangeWithWorker;
  if (phone != nullptr && phone[0] != '\0') {
    // The length was checked above, so nothing is cut off; a number of exactly kPhoneNumberMax
    // characters is copied without its NUL, which the next line supplies.
    std::strncpy(h->phoneNumber, phone, kPhoneNumberMax);
    h->phoneNumber[kPhoneNumberMax] = '\0';
    h->modemFlag = 1;
  }
  if (!openConnectionLink(h, request.address, request.port, request.speed)) {
    setStatus(extended ? kOpenNoTransport : kOpenLinkFailed);
    destroyHandleHeader(h);
    return nullptr;
  }
  // Session and counter start from zero for the connect command; handshake() replaces both once
  // the terminal has answered.
  h->sessionId = 0;
  h->requestCounter.store(0);
  h->dataDelay = 0;
  if (!createWorker(h, h->modemFlag != 0)) {
    setStatus(kOpenLinkFailed);
    destroyHandleHeader(h);
    return nullptr;
  }
  int timeout = extended ? kConnectTimeoutEx : kConnectTimeout;
  bool dialled = false;
  if (h->modemFlag != 0) {
    if (ModemDialup(h) != 1) {
      setStatus(kOpenNotAccepted);
      // The dial did not succeed, so there is no line to hang up and false is passed.
      releaseFailedOpen(h, false);
      return nullptr;
    }
    dialled = true;
    // Only the number is cleared. modemFlag stays set, and closeTerminal later hangs up because of
    // it.
    h->phoneNumber[0] = '\0';
    timeout = kConnectTimeoutDialled;
  }
  const int status = handshake(h, request, extended, timeout);
  setStatus(status);
  if (status != kOpenOk) {
    releaseFailedOpen(h, dialled);
    return nullptr;
  }
  return h;
}

}  // namespace

int lastOpenStatus() { return gOpenStatus.load(std::memory_order_relaxed); }

// Compares only the beginning: "TCP" matches any link name that starts with those letters.
bool linkIs(_HandleHeader* h, const char* kind) {
  return std::strncmp(linkName(h), kind, std::strlen(kind)) == 0;
}

// Refuses only while the worker of a dialled handle is in AT mode; otherwise `*code` is left
// alone. Readers call this before touching the link and return their failure value at once.
bool refuseDialledExchange(_HandleHeader* h, uint16_t* code) {
  if (h == nullptr || h->modemFlag == 0 || h->worker == nullptr || !h->worker->atMode())
    return false;
  OVX_LOGE("packet exchange on a dialled link refused\n");
  if (code != nullptr) *code = CMD_ACK_ERROR_CMD;
  return true;
}

int LoadCommLibrary(_HandleHeader* h, const char* library) {
  CommModuleCopy module;
  bool found = copyCommModuleByLibrary(library, &module);
  if (!found && library != nullptr && std::strcmp(library, "netlnk.qdl") == 0)
    found = copyCommModuleByLibrary("udpcomm", &module);
  if (found) {
    bindCommModule(h, module.ops, nullptr);
    h->setPolicy = module.extras.setPolicy;
    return 0;
  }
  CommLibrary loaded;
  if (bindStandaloneCommLibrary(library, &loaded) != 0) return -1;
  bindCommModule(h, loaded.ops, loaded.handle);
  return 0;
}

_HandleHeader* openTerminal(const OpenRequest& request) { return open(request, false); }

_HandleHeader* openTerminalEx(const OpenRequest& request) { return open(request, true); }

void closeTerminal(_HandleHeader* h) {
  if (h == nullptr) return;
  uint16_t code = CMD_EXIT;
  // The result is not looked at: the handle is destroyed whether or not the terminal answers. The
  // command and the hang-up both need the handle, so they come before that.
  sendCommand(h, &code, nullptr, 0, 0, 5000);
  if (h->modemFlag != 0) SendATCmdToModem(h, kHangUpCommand);
  destroyHandleHeader(h);
}

}  // namespace ovx
