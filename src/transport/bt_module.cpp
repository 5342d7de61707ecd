// Bluetooth handle life cycle, the inert raw operations and the record.
#include "transport/bt_module.h"

#include <cstdlib>
#include <new>

#include "runtime/log.h"
#include "transport/bt_bridge.h"

namespace ovx {

namespace {

// A larger PackageSize is a caller error, not a frame size.
constexpr int32_t kMaxPackageSize = 16 * 1024 * 1024;

// Also takes a half-built handle, since free() ignores null. The buffers come from calloc and the
// handle from new, so each is released its own way.
void freeHandle(BtHandle* h) {
  std::free(h->sendBuffer);
  std::free(h->recvBuffer);
  delete h;
}

}  // namespace

void* btcommInit(ST_COMM_PARAMS* params, const char* address, uint16_t /*port*/, int /*speed*/) {
  if (params == nullptr) return nullptr;
  // Checked before the sum below, so PackageSize + 16 cannot overflow and is never less than 16.
  if (params->PackageSize < 0 || params->PackageSize > kMaxPackageSize) {
    OVX_LOGE("bluetooth bad PackageSize %d\n", static_cast<int>(params->PackageSize));
    return nullptr;
  }
  auto* h = new (std::nothrow) BtHandle;
  if (h == nullptr) return nullptr;
  // From here on a failure exit must call btFree(), as the allocation check below does. The result
  // is not looked at.
  btInit(address);
  // A PackageSize of 1024 gives two buffers of 1040 bytes each.
  h->sendBufferLen = params->PackageSize + 16;
  h->recvBufferLen = h->sendBufferLen;
  h->sendBuffer = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(h->sendBufferLen)));
  h->recvBuffer = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(h->recvBufferLen)));
  if (h->sendBuffer == nullptr || h->recvBuffer == nullptr) {
    btFree();
    freeHandle(h);
    return nullptr;
  }
  h->flags = params->flags;
  return h;
}

// Returns 1 for a null handle too. The handle and both buffers are gone afterwards, so no send or
// read may still be using them.
int btcommClose(void* handle) {
  if (handle == nullptr) return 1;
  btFree();
  freeHandle(static_cast<BtHandle*>(handle));
  return 1;
}

int btcommSend(void* /*handle*/, const unsigned char* /*data*/, int /*length*/) { return 0; }

int btcommRead(void* /*handle*/, unsigned char* /*buffer*/, int /*size*/, int /*timeout*/) {
  return 0;
}

int btcommTerminalRead(void* /*handle*/) { return 0; }

const char* btcommName(void* /*handle*/) { return "BLUETOOTH"; }

int btcommPreRead(void* handle) {
  btcommRead(handle, nullptr, 0, 0);
  return 0;
}

int btcommError(void* /*handle*/) { return -1; }

void btcommSetPolicy(void* handle, const LinkPolicy* policy) {
  if (handle != nullptr) static_cast<BtHandle*>(handle)->policy = policy != nullptr ? *policy : LinkPolicy{};
}

// Slots not assigned here, ERROR and FLUSH among them, stay null.
ST_COMM_MODULE btCommModule() {
  ST_COMM_MODULE m{};
  m.protocol = "BLUETOOTH";
  m.library = "dnbtcomm";
  m.INIT = btcommInit;
  m.CLOSE = btcommClose;
  m.SEND = btcommSend;
  m.READ = btcommRead;
  m.TERMINALREAD = btcommTerminalRead;
  m.NAME = btcommName;
  m.SENDCMD = btcommSendCmd;
  m.READCMD = btcommReadCmd;
  return m;
}

}  // namespace ovx
