// The last-error rules of the unified API, the terminal codes it reports
// in the panel client's terms, the lock byte of a door-status word, and
// handles it refuses: never handed out, freed, or of another family. Run
// against the simulators (sim/).
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ovx/dorn.h"
#include "ovx/dorn_data.h"
#include "ovx/terminal_api.h"
#include "runtime/handle_registry.h"
#include "support/log_capture.h"
#include "unified/cuber.h"
#include "unified/cuber_proxy.h"
#include "unified_fixture.h"

namespace ovx::test {
namespace {

TEST(ErrnoMap, TerminalCodesInThePanelClientsTerms) {
  ASSERT_EQ(std::size(errno_map), 3u);
  EXPECT_EQ(errno_map[0].standalone, -6);
  EXPECT_EQ(errno_map[0].unified, -14);
  EXPECT_EQ(errno_map[1].standalone, -2);
  EXPECT_EQ(errno_map[1].unified, -203);
  EXPECT_EQ(errno_map[2].standalone, -8);
  EXPECT_EQ(errno_map[2].unified, -307);
  struct Case {
    int code, reported;
  };
  for (const Case& c : {Case{-6, -14}, Case{-2, -203}, Case{-8, -307}, Case{0, 0}, Case{-1, -1},
                        Case{-5, -5}, Case{-14, -14}, Case{-203, -203}})
    EXPECT_EQ(mapStandaloneError(c.code), c.reported) << c.code;
}

TEST(SelectLockByte, EachLockHasItsByte) {
  struct Case {
    uint32_t word;
    int lock;
    int expected;
  };
  for (const Case& c : {Case{0x0000FF00, 2, 255}, Case{0x44332211, 1, 0x11}, Case{0x44332211, 2, 0x22},
                        Case{0x44332211, 3, 0x33}, Case{0x44332211, 4, 0x44},
                        Case{0x44332211, 0, 0x44332211}, Case{0x44332211, 5, 0x44332211},
                        Case{0x44332211, -1, 0x44332211}, Case{0xFF000000u, 4, 0xFF}})
    EXPECT_EQ(SelectLockByte(c.word, c.lock), c.expected) << std::hex << c.word << " lock " << c.lock;
}

// Nothing listens on loopback port 1.
const char kClosedPort[] = "protocol=TCP,address=127.0.0.1,port=1,timeout=1000";

// OvxGetLastError(NULL): the panel client's code when it is one of those
// that tell why a connect failed, else the terminal engine's status in the
// panel client's terms. Each case sets both libraries' last errors through
// their own connect functions.
class LastError;

struct LastErrorCase {
  const char* name;
  std::function<void(LastError&)> panelSide;
  std::function<void(LastError&)> terminalSide;
  int expected;
};

class LastError : public UnifiedTest, public ::testing::WithParamInterface<LastErrorCase> {
 public:
  void panelRefusesPassword() {
    panel.setPassword("s3cret");
    EXPECT_EQ(DornSDKConnect(panelText().c_str()), nullptr);
    EXPECT_EQ(DornSDKLastError(), -14);
  }
  void panelWithoutTableStructure() {
    panel.overrideNextReply(kPanelTableStruct, kPanelError, {static_cast<uint8_t>(-12)});
    EXPECT_EQ(DornSDKConnect(panelText().c_str()), nullptr);
    EXPECT_EQ(DornSDKLastError(), -107);
  }
  void panelNotThere() {
    EXPECT_EQ(DornSDKConnect(kClosedPort), nullptr);
    EXPECT_EQ(DornSDKLastError(), -203);
  }
  void terminalRefusesKey() {
    terminal.setCommKey(31);
    EXPECT_EQ(X_Connect_NETEX("127.0.0.1", terminal.tcpPort(), nullptr, 0, 30), nullptr);
    EXPECT_EQ(X_LastError(), -6);
  }
  void terminalNotThere() {
    EXPECT_EQ(X_Connect_NETEX("127.0.0.1", 1, nullptr, 0, 0), nullptr);
    EXPECT_EQ(X_LastError(), -2);
  }
  void terminalConnects() {
    void* t = X_Connect_NETEX("127.0.0.1", terminal.tcpPort(), nullptr, 0, 0);
    EXPECT_NE(t, nullptr);
    X_Close(t);
    EXPECT_EQ(X_LastError(), 0);
  }
};

void PrintTo(const LastErrorCase& c, std::ostream* os) { *os << c.name; }

const LastErrorCase kLastErrorCases[] = {
    {"PanelPasswordWins", &LastError::panelRefusesPassword, &LastError::terminalNotThere, -14},
    {"PanelTableStructureWins", &LastError::panelWithoutTableStructure,
     &LastError::terminalRefusesKey, -107},
    {"TerminalKeyRefusedReadsMinus14", &LastError::panelNotThere, &LastError::terminalRefusesKey,
     -14},
    {"TerminalLinkNotOpenedReadsMinus203", &LastError::panelNotThere,
     &LastError::terminalNotThere, -203},
    {"TerminalSucceeded", &LastError::panelNotThere, &LastError::terminalConnects, 0},
};

TEST_P(LastError, WithoutAHandle) {
  GetParam().panelSide(*this);
  GetParam().terminalSide(*this);
  LogCapture log;
  EXPECT_EQ(OvxGetLastError(nullptr), GetParam().expected);
  EXPECT_TRUE(log.contains("lasterror from dorn: " + std::to_string(DornSDKLastError()) + "\n"));
}

INSTANTIATE_TEST_SUITE_P(Rules, LastError, ::testing::ValuesIn(kLastErrorCases),
                         [](const auto& i) { return std::string(i.param.name); });

// With a handle: its own protocol client's last error.
TEST_F(UnifiedTest, LastErrorOfAHandleIsItsProtocolsOwn) {
  void* p = connectPanel();
  void* t = connectTerminal();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(DornSDKConnect(kClosedPort), nullptr);
  terminal.setCommKey(31);
  ASSERT_EQ(X_Connect_NETEX("127.0.0.1", terminal.tcpPort(), nullptr, 0, 30), nullptr);
  EXPECT_EQ(OvxGetLastError(p), -203);
  EXPECT_EQ(OvxGetLastError(t), -14);
}

// Values that are no open unified handle. Each function refuses them and
// nothing reaches either device.
class RefusedHandle : public UnifiedTest {
 protected:
  // Every function that takes a handle, called with `h`; their results.
  static std::vector<int> callAll(void* h) {
    char buffer[64] = {};
    int length = sizeof(buffer);
    char text[] = "Volume=3";
    return {OvxSetLockState(h, 1, 5),
            OvxGetLockState(h, 1),
            OvxGetLockCount(h),
            OvxGetComPwd(h, buffer, &length),
            OvxMobileAtt(h, 1, "x", buffer, &length),
            OvxGetDeviceParam(h, buffer, sizeof(buffer), "LockCount"),
            OvxSetDeviceParam(h, text),
            OvxSetDownloadProcessCallBack(h, nullptr),
            OvxResetDeviceExt(h, "module=1"),
            OvxGetLastError(h),
            OvxDisconnect(h)};
  }
  void expectRefused(void* h, const char* what) {
    panel.clearFrames();
    terminal.clearPackets();
    for (int r : callAll(h)) EXPECT_EQ(r, OVX_ERR_BAD_HANDLE) << what;
    EXPECT_TRUE(panel.frames().empty()) << what;
    EXPECT_TRUE(terminal.packets().empty()) << what;
  }
};

TEST_F(RefusedHandle, NeverHandedOutFreedOrOfAnotherFamily) {
  int local = 0;
  expectRefused(&local, "an address never handed out");
  std::vector<char> heap(256, 0);
  expectRefused(heap.data() + 16, "heap memory");

  void* freed = connectPanel();
  ASSERT_NE(freed, nullptr);
  ASSERT_EQ(OvxDisconnect(freed), 0);
  expectRefused(freed, "a freed handle");

  // The protocol clients' own handles are not unified handles, and stay
  // open after being refused.
  void* dorn = DornSDKConnect(panelText().c_str());
  ASSERT_NE(dorn, nullptr);
  expectRefused(dorn, "a panel client handle");
  char answer[64] = {};
  EXPECT_GT(DornSDKGetDeviceParam(dorn, answer, sizeof(answer), "LockCount"), 0);
  DornSDKDisconnect(dorn);
  void* x = X_Connect_NETEX("127.0.0.1", terminal.tcpPort(), nullptr, 0, 0);
  ASSERT_NE(x, nullptr);
  expectRefused(x, "a terminal API handle");
  EXPECT_EQ(X_Close(x), 1);
}

TEST_F(RefusedHandle, TheProxysProtocolHandleIsNotAUnifiedOne) {
  void* h = connectTerminal();
  ASSERT_NE(h, nullptr);
  void* inner = static_cast<CCuberProxy*>(h)->protocolHandle();
  ASSERT_TRUE(isLiveHandle(inner, HandleKind::kTerminalApi));
  EXPECT_EQ(OvxGetLockCount(inner), OVX_ERR_BAD_HANDLE);
  EXPECT_EQ(OvxDisconnect(h), 1);
  EXPECT_FALSE(isLiveHandle(inner, HandleKind::kTerminalApi));
}

// Calls in flight on other threads while the handle is freed: each either
// ran on the open handle or was refused; the free waits for them.
TEST_F(UnifiedTest, FreeWhileCallsRunOnOtherThreads) {
  void* h = connectTerminal();
  ASSERT_NE(h, nullptr);
  std::atomic<int> unexpected{0}, done{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 3; ++i) {
    callers.emplace_back([&] {
      for (int n = 0; n < 200; ++n) {
        const int r = OvxGetLockState(h, 1);
        ++done;
        if (r == OVX_ERR_BAD_HANDLE) break;
        if (r != 2) ++unexpected;
      }
    });
  }
  // Free it once calls are running (bounded wait).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (done.load() < 6 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_GE(done.load(), 6);
  EXPECT_EQ(OvxDisconnect(h), 1);
  for (auto& t : callers) t.join();
  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_EQ(OvxGetLockCount(h), OVX_ERR_BAD_HANDLE);
}

}  // namespace
}  // namespace ovx::test
