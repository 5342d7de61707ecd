// Connection texts of any shape: parsing never fails other than by its
// status, and what it accepts is consistent with the text. The same bytes
// also go through the realtime-log kind scan of table-structure texts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dorn/connection_text.h"
#include "dorn/dorn_handle.h"

namespace {

bool knownLibraryFile(const std::string& name) {
  for (const char* f : {"libdnrscomm.so", "libdnbtcomm.so", "libdnudpcomm.so", "libdntcpcomm.so"})
    if (name == f) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);  // cut at a zero byte below

  ovx::ConnectionTarget target;
  const ovx::ConnectionTextStatus status = ovx::parseConnectionText(text.c_str(), &target);
  if (status == ovx::ConnectionTextStatus::Ok) {
    if (target.protocol.empty()) std::abort();
    if (target.registered && target.protocol != "TCP" && target.protocol != "UDP" &&
        target.protocol != "BLUETOOTH")
      std::abort();
    if (!target.registered && !knownLibraryFile(target.library)) std::abort();
    if (target.hasPassword && std::strstr(text.c_str(), "passwd=") == nullptr) std::abort();
    if (target.address.size() > size || target.password.size() > size) std::abort();
  } else if (status != ovx::ConnectionTextStatus::NoProtocol &&
             status != ovx::ConnectionTextStatus::UnknownProtocol) {
    std::abort();  // no memory shortage at these sizes, and the text is never null
  }

  const int kind = ovx::realtimeLogKindOf(text.c_str());
  if (kind < ovx::kRtLogNone || kind > ovx::kRtLogAccess2) std::abort();
  return 0;
}
