// Loading outside comm libraries by file name and binding their entry points
// for the two engines.
#include <gtest/gtest.h>

#include "ovx/comm.h"
#include "support/log_capture.h"
#include "transport/comm_library.h"

namespace {

using ovx::CommLibrary;

// Value initialisation zeroes the fields not set here.
ST_COMM_PARAMS params() {
  ST_COMM_PARAMS p{};
  p.header = 0xAA;
  p.tail = 0x55;
  p.PackageSize = 5120;
  return p;
}

TEST(CommLibrary, DornBindingTakesTheFramedEntryPoints) {
  CommLibrary lib;
  ASSERT_EQ(ovx::bindDornCommLibrary(COMMLIB_FRAMED, &lib), 0);
  ASSERT_NE(lib.handle, nullptr);
  // A reference, not a copy, so it shows the cleared table once the library is unloaded.
  const ST_COMM_MODULE& ops = lib.ops;
  ASSERT_NE(ops.INIT, nullptr);
  ASSERT_NE(ops.SENDCMD, nullptr);
  ASSERT_NE(ops.READCMD, nullptr);
  ASSERT_NE(ops.ERROR, nullptr);
  EXPECT_NE(ops.FLUSH, nullptr);
  EXPECT_EQ(ops.SEND, nullptr) << "raw slots stay empty for the Dorn engine";
  EXPECT_EQ(ops.READ, nullptr);

  ST_COMM_PARAMS p = params();
  void* link = ops.INIT(&p, "device", 4370, 0);
  ASSERT_NE(link, nullptr);
  EXPECT_STREQ(ops.NAME(link), "TCPFAKE");
  _SessionHdr_ hdr{1, 2};
  const unsigned char data[3] = {1, 2, 3};
  // 3 data bytes + 4 for the session header + 8 of framing = 15.
  EXPECT_EQ(ops.SENDCMD(link, 5, data, 3, &hdr), 15);
  int cmd = 0;
  unsigned char buf[4] = {};
  int len = sizeof buf;
  EXPECT_EQ(ops.READCMD(link, &cmd, buf, &len, 100), 9);
  EXPECT_EQ(cmd, 200);
  EXPECT_EQ(len, 1);
  // The fake hands back the length it noted on the send, 3 + 4 = 7, which shows that the header
  // pointer reached the library through the bound slot.
  EXPECT_EQ(buf[0], 7) << "the library saw the length with the session header";
  // ERROR takes a plain integer instead of the link handle.
  EXPECT_EQ(ops.ERROR(0), -308);
  EXPECT_EQ(ops.TERMINALREAD(link), 1);
  // After TERMINALREAD the fake's read returns 0 at once, where the earlier read returned 9.
  EXPECT_EQ(ops.READCMD(link, &cmd, buf, &len, 100), 0);
  EXPECT_EQ(ops.CLOSE(link), 1);
  ovx::unloadCommLibrary(&lib);
  EXPECT_EQ(lib.handle, nullptr);
  EXPECT_EQ(lib.ops.INIT, nullptr);
}

TEST(CommLibrary, StandaloneBindingTakesTheRawEntryPoints) {
  ovx::test::LogCapture log;
  CommLibrary lib;
  ASSERT_EQ(ovx::bindStandaloneCommLibrary(COMMLIB_RAW, &lib), 0);
  EXPECT_TRUE(log.contains(std::string("loading ") + COMMLIB_RAW + " okay"));
  const ST_COMM_MODULE& ops = lib.ops;
  ASSERT_NE(ops.SEND, nullptr);
  ASSERT_NE(ops.READ, nullptr);
  ASSERT_NE(ops.SENDTOMODEM, nullptr);
  ASSERT_NE(ops.READFROMMODEM, nullptr);
  // The library's EMBUDP_SEND and EMBUDP_READ land in SEND and READ for this engine, and in
  // SENDCMD and READCMD for the Dorn one. The framed slots therefore stay empty here.
  EXPECT_EQ(ops.SENDCMD, nullptr);
  EXPECT_EQ(ops.FLUSH, nullptr);
  ST_COMM_PARAMS p = params();
  void* link = ops.INIT(&p, "device", 1, 0);
  ASSERT_NE(link, nullptr);
  const unsigned char packet[12] = {};
  EXPECT_EQ(ops.SEND(link, packet, 12), 12);
  unsigned char buf[8] = {};
  EXPECT_EQ(ops.READ(link, buf, sizeof buf, 100), 1);
  // The 12 is the length of the packet just sent, so both calls reached the same link record.
  EXPECT_EQ(buf[0], 12);
  unsigned char modem[4] = {};
  EXPECT_EQ(ops.READFROMMODEM(link, modem, 4, 100), 2);
  // The link is closed before unloading, because the function behind CLOSE goes away with the
  // library.
  ops.CLOSE(link);
  ovx::unloadCommLibrary(&lib);
}

TEST(CommLibrary, MissingLibraryGivesTheEngineCodes) {
  const char* missing = "/nonexistent/libdnnothing.so";
  {
    // Each capture lives in its own block, so the count of one matching line covers a single load
    // attempt.
    ovx::test::LogCapture log;
    CommLibrary lib;
    EXPECT_EQ(ovx::bindDornCommLibrary(missing, &lib), -201);
    EXPECT_EQ(lib.handle, nullptr);
    const auto lines = log.matching("OVX loading library[/nonexistent/libdnnothing.so] error[");
    ASSERT_EQ(lines.size(), 1u);
    // The same failure is logged as an error for the Dorn engine and as a warning for the
    // standalone one.
    EXPECT_EQ(log.lines().back().level, ovx::LogLevel::Error);
  }
  {
    ovx::test::LogCapture log;
    CommLibrary lib;
    EXPECT_EQ(ovx::bindStandaloneCommLibrary(missing, &lib), -1);
    ASSERT_EQ(log.matching("OVX loading library[").size(), 1u);
    EXPECT_EQ(log.lines().back().level, ovx::LogLevel::Warn);
  }
  CommLibrary lib;
  EXPECT_EQ(ovx::bindDornCommLibrary(nullptr, &lib), -201);
}

TEST(CommLibrary, MissingRequiredEntryGivesTheEngineCodes) {
  CommLibrary lib;
  // -202 means the library loaded but an entry was missing, as opposed to -201 for a failed load.
  // The standalone binding returns -1 in both situations.
  EXPECT_EQ(ovx::bindDornCommLibrary(COMMLIB_NOREAD, &lib), -202);
  EXPECT_EQ(lib.handle, nullptr);
  EXPECT_EQ(lib.ops.INIT, nullptr) << "nothing stays bound after a failure";
  EXPECT_EQ(ovx::bindStandaloneCommLibrary(COMMLIB_NOREAD, &lib), -1);
  EXPECT_EQ(lib.handle, nullptr);
  // The framed library's EMBUDP_READ exists, so its raw binding succeeds:
  // the symbol set, not the signature, is what the loader can check.
  ASSERT_EQ(ovx::bindStandaloneCommLibrary(COMMLIB_FRAMED, &lib), 0);
  // Unloaded without calling READ: the slot holds a function with the framed signature, and
  // calling it with raw arguments would be undefined behaviour.
  ovx::unloadCommLibrary(&lib);
}

}  // namespace
