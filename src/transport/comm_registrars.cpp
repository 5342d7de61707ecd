// Static registrars: each library installs its built-in modules while it
// loads and removes them while it unloads.
#include "transport/comm_link.h"
#include "transport/comm_registry.h"
#include "transport/tcp_module.h"
#include "transport/udp_module.h"

namespace ovx {

namespace {

class CCommModuleTcp {
 public:
  CCommModuleTcp() {
    const ST_COMM_MODULE m = tcpCommModule();
    CommModuleExtras extras;
    extras.flush = tcpcommFlush;
    extras.setPolicy = setCommLinkPolicy;
    installCommModule(&m, &extras);
  }
  ~CCommModuleTcp() { uninstallCommModule("TCP"); }
};

class CCommModuleUdp {
 public:
  CCommModuleUdp() {
    const ST_COMM_MODULE m = udpCommModule();
    CommModuleExtras extras;
    extras.flush = udpcommFlush;
    extras.setPolicy = setCommLinkPolicy;
    installCommModule(&m, &extras);
  }
  ~CCommModuleUdp() { uninstallCommModule("UDP"); }
};

CCommModuleTcp gTcpRegistrar;
CCommModuleUdp gUdpRegistrar;

}  // namespace

// Referenced by the registry so that static links keep this file.
extern const int kBuiltinCommRegistrars;
const int kBuiltinCommRegistrars = 2;

}  // namespace ovx
