// The shipped libraries register their TCP and UDP modules while they load,
// each in its own registry, and the registered operations work.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "link_fixture.h"
#include "ovx/comm.h"

namespace {

using FindProc = ST_COMM_MODULE* (*)(const char*);

// Holds a library open for the life of the object. RTLD_LOCAL keeps its symbols from resolving
// references in libraries loaded later, which matters because both libraries export the same
// names. RTLD_NOW makes an unresolved function fail here rather than at its first call.
struct Loaded {
  explicit Loaded(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~Loaded() {
    if (handle != nullptr) dlclose(handle);
  }
  FindProc find(const char* name) const { return reinterpret_cast<FindProc>(dlsym(handle, name)); }
  void* handle;
};

// Gives the path of the loaded object that contains the address, or an empty string when there is
// none.
std::string objectOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

TEST(SharedRegistrars, EachLibraryRegistersItsOwnModules) {
  Loaded ovx(LIBOVX_PATH);
  Loaded dorn(LIBDORNSDK_PATH);
  ASSERT_NE(ovx.handle, nullptr) << dlerror();
  ASSERT_NE(dorn.handle, nullptr) << dlerror();
  for (const Loaded* lib : {&ovx, &dorn}) {
    const char* path = lib == &ovx ? LIBOVX_PATH : LIBDORNSDK_PATH;
    FindProc byProto = lib->find("find_comm_module_by_proto");
    FindProc byLibrary = lib->find("find_comm_module_by_library");
    ASSERT_NE(byProto, nullptr);
    ASSERT_NE(byLibrary, nullptr);
    ST_COMM_MODULE* tcp = byProto("TCP");
    ST_COMM_MODULE* udp = byProto("UDP");
    ASSERT_NE(tcp, nullptr) << path;
    ASSERT_NE(udp, nullptr) << path;
    EXPECT_STREQ(tcp->library, "tcpcomm");
    EXPECT_STREQ(udp->library, "udpcomm");
    // Both lookups must lead to the same entry, not to two equal ones.
    EXPECT_EQ(byLibrary("tcpcomm.qdl"), tcp);
    // The operations are the library's own, not another library's twins.
    EXPECT_EQ(objectOf(reinterpret_cast<const void*>(tcp->INIT)), objectOf(dlsym(lib->handle, "tcpcomm_INIT")));
    // The comparison above would also hold for two empty paths; this check rules that out and ties
    // the path to the expected library.
    EXPECT_NE(objectOf(reinterpret_cast<const void*>(tcp->INIT)).find(lib == &ovx ? "libovx" : "libdornSDK"),
              std::string::npos);
  }
}

TEST(SharedRegistrars, RegisteredTcpModuleSpeaksTheFrame) {
  // The module table and its functions live inside this library, so it must stay loaded until
  // CLOSE has returned.
  Loaded ovx(LIBOVX_PATH);
  ASSERT_NE(ovx.handle, nullptr) << dlerror();
  ST_COMM_MODULE* tcp = ovx.find("find_comm_module_by_proto")("TCP");
  ASSERT_NE(tcp, nullptr);
  ovx::test::TcpPeer peer;
  ST_COMM_PARAMS params = ovx::test::linkParams(5120, 1000);
  void* link = tcp->INIT(&params, "127.0.0.1", peer.port(), 0);
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(peer.accept());
  // A frame without payload is 5 + 3 = 8 bytes; the one-byte payload read below makes it 9.
  EXPECT_EQ(tcp->SENDCMD(link, 1, nullptr, 0, nullptr), 8);
  EXPECT_EQ(peer.receive(8), ovx::test::dornFrame(1, {}));
  ASSERT_TRUE(peer.send(ovx::test::dornFrame(200, {9})));
  int cmd = -1;
  unsigned char buf[4];
  int len = sizeof buf;
  EXPECT_EQ(tcp->READCMD(link, &cmd, buf, &len, 1000), 9);
  EXPECT_EQ(cmd, 200);
  EXPECT_EQ(tcp->CLOSE(link), 1);
}

}  // namespace
