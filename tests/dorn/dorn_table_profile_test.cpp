// The NewRecord acknowledgement as each shipped library does it: libovx
// acknowledges the read, libdornSDK does not. Both libraries are loaded as
// built and driven through their exported functions against the simulator.
#include <dlfcn.h>

#include <string>
#include <vector>

#include "dorn_fixture.h"

namespace ovx::test {
namespace {

// Loads one built library at a time and checks whether a table read with NewRecord is
// acknowledged. Library looks up the three exported functions and unloads the file when destroyed,
// so the pointers must not be used after that. The test gives the simulator one row, connects,
// reads and disconnects, then counts the acknowledgement frames the simulator received.
struct Library {
  void* so = nullptr;
  void* (*connect)(const char*) = nullptr;
  void (*disconnect)(void*) = nullptr;
  int (*getData)(void*, char*, int, const char*, const char*, const char*, const char*) = nullptr;

  explicit Library(const std::string& path) {
    // RTLD_LOCAL keeps the symbols out of the global scope, so the same exported names in both
    // libraries do not mix.
    so = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (so == nullptr) return;
    connect = reinterpret_cast<void* (*)(const char*)>(dlsym(so, "DornSDKConnect"));
    disconnect = reinterpret_cast<void (*)(void*)>(dlsym(so, "DornSDKDisconnect"));
    getData = reinterpret_cast<decltype(getData)>(dlsym(so, "DornSDKGetDeviceData"));
  }
  ~Library() {
    if (so != nullptr) dlclose(so);
  }
  bool ok() const { return connect && disconnect && getData; }
};

class DornTableProfileTest : public DornPanelTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(DornTableProfileTest, NewRecordAcknowledgement) {
  const std::string path = std::string(OVX_BINARY_DIR) + "/lib/" + GetParam();
  Library lib(path);
  if (!lib.ok()) GTEST_SKIP() << path << " not built: " << dlerror();
  std::string error;
  ASSERT_TRUE(sim.setTableStruct("user=1,CardNo=i1,Pin=i2,Password=s3\n", &error)) << error;
  ASSERT_TRUE(sim.addRow("user", "CardNo=1\tPin=1\tPassword=a"));
  void* h = lib.connect(connectionText(PanelLink::Tcp).c_str());
  ASSERT_NE(h, nullptr);
  // Drops the frames of the connection set-up, so that they are not counted below.
  sim.clearFrames();
  std::vector<char> buf(4096);
  EXPECT_EQ(lib.getData(h, buf.data(), 4096, "user", "Pin", "", "NewRecord"), 1);
  EXPECT_STREQ(buf.data(), "Pin\r\n1\r\n");
  lib.disconnect(h);
  // Made a string first, since comparing the parameter itself would compare pointers.
  const bool libovx = std::string(GetParam()) == "libovx.so";
  EXPECT_EQ(received(CMD_GET_DATA_OK).size(), libovx ? 1u : 0u);
  EXPECT_TRUE(received(CMD_GET_DATA_ERROR).empty());
}

INSTANTIATE_TEST_SUITE_P(Libraries, DornTableProfileTest,
                         ::testing::Values("libovx.so", "libdornSDK.so"));

}  // namespace
}  // namespace ovx::test
