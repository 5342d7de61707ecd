// Sessions over an outside comm library loaded by file name (a test
// library speaking to the simulated panel over TCP), and the binding's
// failures.
#include <dlfcn.h>

#include "dorn_fixture.h"

namespace ovx::test {
namespace {

// Starts sessions through a comm library named by file and reads that library's counters through
// its exported hooks. The counters belong to the loaded library, not to a session, so they carry
// over from one test to the next.
class DornCommLibraryTest : public DornPanelTest {
 protected:
  // Returns null when any stage fails; the reason is then in COMMDORN_LASTERROR. A null password
  // is passed on as it is.
  DornSession* open(const char* library, int panelPort, const char* password = nullptr) {
    StrList* settings = sl::create("=");  // the session's from here on
    sl::setValueInt(settings, "timeout", kLinkTimeout);
    void* s = COMMDORN_INIT(library, "127.0.0.1", panelPort, 0, 0, settings, password);
    return static_cast<DornSession*>(s);
  }
  void TearDown() override {
    // The failure switch is a static of the library and would otherwise make connects fail in
    // later tests.
    failInitsAfter(-1, 0);
    DornPanelTest::TearDown();
  }
  // The library's test hooks (it stays loaded while the test program holds it).
  template <typename Fn>
  static Fn hook(const char* name) {
    // Each Fn type has its own static handle, but all refer to the same loaded library and none is
    // closed. Its counters therefore survive the end of a session.
    static void* lib = dlopen(DORN_COMMLIB_FULL, RTLD_NOW);
    return lib != nullptr ? reinterpret_cast<Fn>(dlsym(lib, name)) : nullptr;
  }
  static int flushes() {
    auto fn = hook<int (*)()>("dorn_commlib_flushes");
    // A missing hook gives -1, which no real count can equal, so it cannot pass for zero.
    return fn != nullptr ? fn() : -1;
  }
  static int openLinks() {
    auto fn = hook<int (*)()>("dorn_commlib_open_links");
    return fn != nullptr ? fn() : -1;
  }
  static void failInitsAfter(int n, int error) {
    if (auto fn = hook<void (*)(int, int)>("dorn_commlib_fail_inits_after")) fn(n, error);
  }
};

TEST_F(DornCommLibraryTest, CarriesAWholeSession) {
  sim.setPassword("77");
  sim.setCompressThreshold(1);
  std::string content;
  // At least 12000 bytes: more than the package size of 5120 checked below, yet within the
  // 16384-byte receive buffer.
  for (int i = 0; content.size() < 12000; ++i) content += "Pin=" + std::to_string(i) + ",Name=P\n";
  sim.setFile("f.bin", Bytes(content.begin(), content.end()));

  DornSession* s = open(DORN_COMMLIB_FULL, port(PanelLink::Tcp), "77");
  ASSERT_NE(s, nullptr) << COMMDORN_LASTERROR();
  EXPECT_NE(s->library, nullptr);
  EXPECT_EQ(s->linkName, "TCPLIB");
  EXPECT_EQ(s->params.PackageSize, 5120) << "a name beginning with TCP";
  EXPECT_EQ(s->sessionMode, 1);
  // The counter also holds flushes from the connect and from earlier tests, so only the difference
  // is used.
  const int flushesAtStart = flushes();

  std::string reply;
  // "DeviceName=Panel-Test" has 10 + 1 + 10 = 21 characters.
  EXPECT_EQ(exchange(s, CMD_GET_DEVICE_PARAM, "DeviceName", &reply), 21);
  EXPECT_EQ(reply, "DeviceName=Panel-Test");

  std::vector<unsigned char> buf(16384);
  // The request is a byte of value 5 followed by the file name, 6 bytes in all. It sits in the
  // same buffer that receives the content, and length goes in as capacity and comes back as size.
  const std::string request = std::string(1, 5) + "f.bin";
  std::copy(request.begin(), request.end(), buf.begin());
  unsigned short cmd = CMD_GET_BINARYDATA;
  int length = 16384;
  EXPECT_GT(COMMDORN_READCMDDATA(s, &cmd, buf.data(), &length, static_cast<int>(request.size()),
                                 kRequestTimeout),
            0);
  EXPECT_EQ(cmd, CMD_ACK_OK_NEW);
  ASSERT_EQ(length, static_cast<int>(content.size()));
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + length), content);

  // With its name the value is 6005 bytes. The library's frames hold at most 5120 + 16, so the
  // upload cannot travel in one.
  const std::string note = "Note=" + std::string(6000, 'q');
  std::vector<unsigned char> up(note.begin(), note.end());
  cmd = CMD_SET_DEVICE_PARAM;
  int capacity = 16;
  EXPECT_EQ(COMMDORN_SENDCMDDATA(s, &cmd, nullptr, &capacity, up.data(),
                                 static_cast<int>(up.size()), kRequestTimeout),
            0);
  EXPECT_EQ(sim.param("Note"), note.substr(5));
  // Taken before the close, so the disconnect frame is not counted.
  const size_t exchanges = sim.frames().size() - 1;  // all but the connect
  EXPECT_EQ(flushes() - flushesAtStart, static_cast<int>(exchanges)) << "flushed before each";

  COMMDORN_CLOSE(s);
  EXPECT_EQ(sim.frames().back().command, CMD_DISCONNECT);
  for (const PanelFrame& f : sim.frames()) EXPECT_TRUE(f.hasSessionHeader);
}

TEST_F(DornCommLibraryTest, LostLinkEndsTheExchangeAtOnce) {
  sim.setFile("f.bin", Bytes(9000, 0x41));
  sim.setCompressThreshold(1u << 30);
  DornSession* s = open(DORN_COMMLIB_FULL, port(PanelLink::Tcp));
  ASSERT_NE(s, nullptr);
  // Set only after the session is open, so that the connect itself goes through.
  sim.closeMidTransfer(0);
  LogCapture log;
  std::vector<unsigned char> buf(16384);
  buf[0] = 5;
  std::copy_n("f.bin", 5, buf.begin() + 1);
  unsigned short cmd = CMD_GET_BINARYDATA;
  int length = 16384;
  EXPECT_EQ(COMMDORN_READCMDDATA(s, &cmd, buf.data(), &length, 6, kRequestTimeout),
            ERR_NORESPOSE);
  EXPECT_EQ(received(CMD_READ_DATA_NEW).size(), 1u) << "no retry after the link is lost";
  // The loss may be noticed while reading or on the next send, depending on timing, so either
  // message is accepted.
  EXPECT_TRUE(log.contains("Cnnection is lost in read, abort retry") ||
              log.contains("Cnnection is lost in send, abort retry"));
  COMMDORN_CLOSE(s);
}

TEST_F(DornCommLibraryTest, FailedConnectsLeaveNoLinkOpen) {
  // A link left open by an earlier test would spoil every count below.
  ASSERT_EQ(openLinks(), 0);
  sim.setPassword("77");
  // The link itself opens and the panel then refuses the password, so the client has to close it
  // again.
  EXPECT_EQ(open(DORN_COMMLIB_FULL, port(PanelLink::Tcp), "78"), nullptr);
  EXPECT_EQ(COMMDORN_LASTERROR(), ERR_CMD_COMKEY_ERROR);
  EXPECT_EQ(openLinks(), 0);

  // A panel without sessions: the link is closed and opened again for the
  // sessionless connect. When that fails, the library's own error is kept.
  sim.setSessions(false);
  sim.clearFrames();
  // One INIT may succeed, for the first connect; the second, for the sessionless attempt, fails
  // with -77.
  failInitsAfter(1, -77);
  EXPECT_EQ(open(DORN_COMMLIB_FULL, port(PanelLink::Tcp), "77"), nullptr);
  EXPECT_EQ(COMMDORN_LASTERROR(), -77);
  EXPECT_EQ(openLinks(), 0);
  // Only the first connect reached the panel, because the second link was never opened.
  EXPECT_EQ(receivedCommands(), std::vector<uint8_t>{uint8_t{CMD_CONNECT_EX}});

  // The allowance is used up by now, so without this every further INIT would fail.
  failInitsAfter(-1, 0);
  DornSession* s = open(DORN_COMMLIB_FULL, port(PanelLink::Tcp), "77");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(openLinks(), 1);
  EXPECT_EQ(s->sessionMode, 0);
  COMMDORN_CLOSE(s);
  EXPECT_EQ(openLinks(), 0);
}

TEST_F(DornCommLibraryTest, BindingFailuresLeaveNothingOpen) {
  LogCapture log;
  EXPECT_EQ(open("/nonexistent/libdnnothing.so", port(PanelLink::Tcp)), nullptr);
  EXPECT_EQ(COMMDORN_LASTERROR(), kDornErrLibraryOpen);
  EXPECT_TRUE(log.contains("OVX loading library[/nonexistent/libdnnothing.so] error["));

  // This build lacks EMBUDP_READ: the file loads, but an entry point cannot be found.
  EXPECT_EQ(open(DORN_COMMLIB_NOREAD, port(PanelLink::Tcp)), nullptr);
  EXPECT_EQ(COMMDORN_LASTERROR(), kDornErrLibraryEntry);

  // EMBUDP_INIT rejects port 0 before it creates a socket, so here the binding works and the link
  // does not.
  EXPECT_EQ(open(DORN_COMMLIB_FULL, 0), nullptr);
  EXPECT_EQ(COMMDORN_LASTERROR(), kDornErrModuleInit);
  EXPECT_TRUE(sim.frames().empty());

  // Closing a null session is allowed and leaves the last error at 0.
  COMMDORN_CLOSE(nullptr);
  EXPECT_EQ(COMMDORN_LASTERROR(), 0);
}

}  // namespace
}  // namespace ovx::test
