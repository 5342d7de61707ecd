// With no Java manager bound (libovx never binds one; libdornSDK binds it
// only from its JNI load hook), the Bluetooth module opens but every frame
// exchange fails cleanly as a lost link.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "link_fixture.h"
#include "ovx/comm_bluetooth.h"
#include "support/log_capture.h"
#include "transport/bt_bridge.h"

namespace ovx {
extern const int kBluetoothCommRegistrar;
}
// Keeps a reference to the registrar in this test binary, so the lookup in the static test can
// find the module.
__attribute__((used)) static const int* const kPullBtRegistrar = &ovx::kBluetoothCommRegistrar;

namespace {

// Drives one registered Bluetooth module: open, send, read, close.
void expectCleanFailure(const ST_COMM_MODULE* m) {
  ASSERT_NE(m, nullptr);
  ST_COMM_PARAMS p = ovx::test::linkParams(1024, 200, COMM_FLAG_DUMP);
  void* h = m->INIT(&p, "00:11:22:33:44:55", 0, 0);
  ASSERT_NE(h, nullptr);
  const unsigned char data[30] = {1, 2, 3};
  EXPECT_EQ(m->SENDCMD(h, 5, data, sizeof data, nullptr), -308);
  int cmd = -1;
  unsigned char buf[64];
  int len = sizeof buf;
  EXPECT_EQ(m->READCMD(h, &cmd, buf, &len, 200), -308);
  EXPECT_EQ(cmd, -1);
  EXPECT_EQ(len, 64);
  EXPECT_EQ(m->CLOSE(h), 1);
}

TEST(BtUnbound, StaticModuleReportsALostLink) {
  // The rest depends on this: a bridge left bound elsewhere in the process would change each
  // result below.
  ASSERT_EQ(ovx::boundBtBridge(), nullptr);
  ovx::test::LogCapture log;
  expectCleanFailure(find_comm_module_by_proto("BLUETOOTH"));
  EXPECT_TRUE(log.contains("Bluetooth bridge not bound"));
  EXPECT_TRUE(log.contains("Bluetooth connection lost, abort send"));
  EXPECT_TRUE(log.contains("Bluetooth connection lost, no need going down"));
  unsigned char b[4] = {0};
  // The exports answer -2 without a bridge, while the framed calls above give -308 for the same
  // state.
  EXPECT_EQ(BTWrite(b, 0, 4), -2);
  EXPECT_EQ(BTRead(b, 0, 4), -2);
  EXPECT_EQ(BTClear(), 0);
  // Checks by returning at all: the loop has to end when no bridge is there to report data.
  ClearBTData();
}

TEST(BtUnbound, ShippedLibrariesRegisterAnUnboundModule) {
  using FindProc = ST_COMM_MODULE* (*)(const char*);
  for (const char* name : {"libovx.so", "libdornSDK.so"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(OVX_BINARY_DIR) + "/lib/" + name;
    ASSERT_EQ(access(path.c_str(), R_OK), 0) << path << " is built with the default target";
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call, and RTLD_LOCAL
    // keeps one library's symbols from serving the next one loaded.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto byProto = reinterpret_cast<FindProc>(dlsym(lib, "find_comm_module_by_proto"));
    auto byLibrary = reinterpret_cast<FindProc>(dlsym(lib, "find_comm_module_by_library"));
    ASSERT_NE(byProto, nullptr);
    ASSERT_NE(byLibrary, nullptr);
    ST_COMM_MODULE* m = byProto("BLUETOOTH");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(byLibrary("dnbtcomm"), m);
    // Has to run before dlclose, since the table and its functions belong to the library.
    expectCleanFailure(m);
    dlclose(lib);
  }
}

}  // namespace
