/*
 * Adapts the shared link functions to the module record's entry points, with the CommLink as the
 * opaque handle passed between them.
 */
#include "transport/tcp_module.h"

#include "transport/comm_link.h"

namespace ovx {

void* tcpcommInit(ST_COMM_PARAMS* params, const char* address, uint16_t port, int /*speed*/) {
  return openCommLink(CSimpleSocket::SocketTypeTcp, params, address, port, "tcpcomm");
}

int tcpcommClose(void* handle) {
  closeCommLink(static_cast<CommLink*>(handle));
  return 1;
}

const char* tcpcommName(void* /*handle*/) { return "TCP"; }

int tcpcommTerminalRead(void* handle) {
  // Another thread can call this during a read, which notices the flag between its short waits.
  if (handle != nullptr) static_cast<CommLink*>(handle)->setStop(1);
  return 1;
}

ST_COMM_MODULE tcpCommModule() {
  // Value initialisation leaves unassigned slots, FLUSH among them, null.
  ST_COMM_MODULE m{};
  m.protocol = "TCP";
  m.library = "tcpcomm";
  m.INIT = tcpcommInit;
  m.CLOSE = tcpcommClose;
  m.SEND = tcpcommSend;
  m.READ = tcpcommRead;
  m.TERMINALREAD = tcpcommTerminalRead;
  m.NAME = tcpcommName;
  m.SENDCMD = tcpcommSendCmd;
  m.READCMD = tcpcommReadCmd;
  return m;
}

}  // namespace ovx
