// Opening a terminal API handle from the connection text (network or
// serial link), and closing it.
#include "ovx/terminal_api.h"
#include "terminal.h"
#include "terminal_api_shared.h"

namespace ovxctl {

ApiHandle::~ApiHandle() {
  if (handle) X_Close(handle);
}

int openApi(const Context& ctx, ApiHandle* api, ovx_terminal_event_fn onEvent, int eventValue) {
  TerminalLink link;
  if (int rc = parseTerminalText(ctx, &link)) return rc;
  const bool tcp = link.protocol == "TCP";
  const char* function = link.serial() ? "X_Connect_COM" : tcp ? "X_Connect_NETEX" : "X_Connect_NET";
  if (link.serial())
    api->handle = X_Connect_COM(link.address.c_str(), link.port, link.baud, onEvent, eventValue, link.password,
                                nullptr);
  else
    api->handle = tcp ? X_Connect_NETEX(link.address.c_str(), link.port, onEvent, eventValue, link.password)
                      : X_Connect_NET(link.address.c_str(), link.port, onEvent, eventValue, link.password);
  if (!api->handle) {
    const int status = X_LastError();
    return failLine(kExitDevice, connectFailure(function, status, link), function, status, openStatusName(status));
  }
  // The API counts its time-outs in seconds. A serial link keeps the ones
  // the library gives its baud rate unless the text or --timeout names one.
  if (!link.serial() || link.timeoutGiven) X_SetCommuTimeOut(api->handle, (link.timeout + 999) / 1000);
  return kExitOk;
}

}  // namespace ovxctl
