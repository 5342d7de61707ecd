// The Bluetooth module's static registrar: installed while the library
// loads, removed while it unloads.
#include "runtime/log.h"
#include "transport/bt_module.h"
#include "transport/comm_registry.h"

namespace ovx {

namespace {

class CCommModuleBT {
 public:
  CCommModuleBT() {
    OVX_LOGI("CCommModuleBT install\n");
    const ST_COMM_MODULE m = btCommModule();
    CommModuleExtras extras;
    extras.setPolicy = btcommSetPolicy;
    installCommModule(&m, &extras);
  }
  ~CCommModuleBT() { uninstallCommModule("BLUETOOTH"); }
};

CCommModuleBT gBtRegistrar;

}  // namespace

// Referenced by the registry so that static links keep this file.
extern const int kBluetoothCommRegistrar;
const int kBluetoothCommRegistrar = 1;

}  // namespace ovx
