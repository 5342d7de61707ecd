#include "dorn/connection_text.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/strlist.h"
#include "transport/comm_registry.h"

namespace ovx {

namespace {

std::string valueOf(const StrList* list, const char* name) {
  const char* v = sl::getValue(list, name);
  return v != nullptr ? std::string(v) : std::string();
}

void takePassword(const StrList* list, ConnectionTarget* out) {
  const char* v = sl::getValue(list, "passwd");
  // Keeps a missing password apart from an empty one, which the string alone could not show.
  out->hasPassword = v != nullptr;
  if (v != nullptr) out->password = v;
}

// Rows for protocols without a registered module.
bool unregisteredRow(const StrList* list, ConnectionTarget* out) {
  // For example, "protocol=RS485,port=/dev/ttyS1,deviceid=3" gives address /dev/ttyS1, speed
  // 115200 and port 3; RS232 leaves the port at 0.
  const std::string& p = out->protocol;
  if (p == "RS232" || p == "RS485") {
    out->library = "libdnrscomm.so";
    out->address = valueOf(list, "port");  // the serial device
    out->speed = sl::getValueInt(list, "baudrate", kDornDefaultBaudRate);
    out->port = p == "RS485" ? sl::getValueInt(list, "deviceid", kDornDefaultBusAddress) : 0;
  } else if (p == "BLUETOOTH") {
    out->library = "libdnbtcomm.so";
    out->address = valueOf(list, "BTAddress");
  } else if (p == "UDP" || p == "TCP") {
    out->library = p == "UDP" ? "libdnudpcomm.so" : "libdntcpcomm.so";
    out->address = valueOf(list, "ipaddress");
    out->port = sl::getValueInt(list, "port", kDornDefaultPanelPort);
  } else {
    return false;
  }
  return true;
}

void registeredRow(const StrList* list, const CommModuleCopy& module, ConnectionTarget* out) {
  out->registered = true;
  out->library = module.library;
  out->speed = sl::getValueInt(list, "speed", 0);
  out->port = sl::getValueInt(list, "port", 0);
  const char* address = sl::getValue(list, "address");
  if (address == nullptr) address = sl::getValue(list, "Address");
  out->address = address != nullptr ? address : "";
}

ConnectionTextStatus parse(const char* text, ConnectionTarget* out) {
  StrListPtr list = makeStrList("=");
  if (!list || sl::setText(list.get(), text, ",") < 0) return ConnectionTextStatus::NoMemory;
  out->timeout = sl::getValueInt(list.get(), "timeout", kDornDefaultRequestTimeout);
  out->session = dornSessionOptionsFrom(list.get());
  const char* protocol = sl::getValue(list.get(), "protocol");
  if (protocol == nullptr || *protocol == '\0') return ConnectionTextStatus::NoProtocol;
  out->protocol = protocol;
  takePassword(list.get(), out);
  CommModuleCopy m;
  if (copyCommModuleByProto(protocol, &m)) {
    registeredRow(list.get(), m, out);
    return ConnectionTextStatus::Ok;
  }
  return unregisteredRow(list.get(), out) ? ConnectionTextStatus::Ok
                                          : ConnectionTextStatus::UnknownProtocol;
}

}  // namespace

ConnectionTarget::~ConnectionTarget() { std::fill(password.begin(), password.end(), '\0'); }

ConnectionTextStatus parseConnectionText(const char* text, ConnectionTarget* out) {
  // A null target is reported as NoText too. After other failures the target may be partly filled.
  if (text == nullptr || out == nullptr) return ConnectionTextStatus::NoText;
  try {
    return parse(text, out);
  } catch (const std::bad_alloc&) {
    return ConnectionTextStatus::NoMemory;
  }
}

}  // namespace ovx
