// Handle lifetimes across the exported families, against the panel and
// terminal simulators on loopback: a close while another thread is in an
// exchange, a close from the terminal's event callback and from a download
// progress callback, and values that are no open handle of the function's
// kind (closed, of another kind, never handed out).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ovx/comm.h"
#include "ovx/dorn.h"
#include "ovx/dorn_data.h"
#include "ovx/dorn_rtlog.h"
#include "ovx/xembpro.h"
#include "panel/panel_sim.h"
#include "runtime/handle_registry.h"
#include "runtime/strlist.h"
#include "standalone/engine/cmd_codes.h"
#include "terminal/terminal_sim.h"

namespace ovx::test {
namespace {

using namespace std::chrono_literals;

// Panel commands (their names clash with the terminal's).
constexpr int kPanelDisconnect = 2;
constexpr int kPanelGetParam = 4;
constexpr int kPanelAckOk = 200;

constexpr int kTimeout = 2000;    // ms, requests that are answered
constexpr int kReplyDelay = 300;  // ms, how long the simulators hold each reply

// Polls `done` for at most `ms`.
template <typename F>
bool eventually(F&& done, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

void ignoreEvent(int, int, int, intptr_t) {}

class HandleLifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(panel.setTableStruct("user=1,Pin=i1,CardNo=i2\n", &error)) << error;
    panel.setParam("DeviceName", "Panel-Test");
    sim::PanelSimOptions po;
    po.udpPort = -1;
    ASSERT_TRUE(panel.start(po, &error)) << error;
    sim::TerminalSimOptions to;
    to.udpPort = -1;
    ASSERT_TRUE(terminal.start(to, &error)) << error;
  }
  void TearDown() override {
    terminal.stop();
    panel.stop();
  }

  void* openSession() {
    StrList* settings = sl::create("=");  // the session's from here on
    sl::setValueInt(settings, "timeout", kTimeout);
    return COMMDORN_INIT("tcpcomm", "127.0.0.1", panel.tcpPort(), 0, 0, settings, nullptr);
  }
  void* openHandle() {
    const std::string text = "protocol=TCP,address=127.0.0.1,port=" +
                             std::to_string(panel.tcpPort()) + ",timeout=" +
                             std::to_string(kTimeout);
    return DornSDKConnect(text.c_str());
  }
  void* openConnection(ovx_terminal_event_fn callback = ignoreEvent) {
    return XEMBPRO_INIT("tcpcomm.qdl", "127.0.0.1", terminal.tcpPort(), 0, callback, 1, 0);
  }

  // Commands in the order the simulators received them.
  std::vector<int> panelCommands() const {
    std::vector<int> out;
    for (const auto& f : panel.frames()) out.push_back(f.command);
    return out;
  }
  std::vector<int> terminalCommands() const {
    std::vector<int> out;
    for (const auto& p : terminal.packets()) out.push_back(p.command);
    return out;
  }
  static size_t count(const std::vector<int>& commands, int command) {
    return static_cast<size_t>(std::count(commands.begin(), commands.end(), command));
  }
  // True when `first` was received, then exactly one `last`, after it.
  static bool closedAfter(const std::vector<int>& commands, int first, int last) {
    const auto f = std::find(commands.begin(), commands.end(), first);
    const auto l = std::find(commands.begin(), commands.end(), last);
    return f != commands.end() && l != commands.end() && f < l && count(commands, last) == 1;
  }

  sim::PanelSim panel;
  sim::TerminalSim terminal;
};

// Each family: its exchange runs on another thread, held up by the
// simulator, when the close comes. The close waits for it: the exchange
// gets its answer, and the close's own command goes out after it.
TEST_F(HandleLifetimeTest, CloseWaitsForTheExchangeInFlightOnAnotherThread) {
  struct Family {
    const char* name;
    std::function<void*()> open;
    std::function<bool(void*)> exchange;  // true when answered as expected
    std::function<void(void*)> close;
    std::function<bool()> requestSeen;
    std::function<bool()> closedAfterRequest;
  };
  const std::string param = "DeviceName=Panel-Test";
  const Family families[] = {
      {"panel session", [&] { return openSession(); },
       [&](void* s) {
         unsigned char buf[128] = "DeviceName";
         unsigned short cmd = kPanelGetParam;
         int length = sizeof buf;
         const int rc = COMMDORN_SENDCMD(s, &cmd, buf, &length, 10, kTimeout);
         return rc == static_cast<int>(param.size()) && cmd == kPanelAckOk &&
                std::string(reinterpret_cast<char*>(buf), param.size()) == param;
       },
       [](void* s) { COMMDORN_CLOSE(s); },
       [&] { return count(panelCommands(), kPanelGetParam) == 1; },
       [&] { return closedAfter(panelCommands(), kPanelGetParam, kPanelDisconnect); }},
      {"panel handle", [&] { return openHandle(); },
       [&](void* h) {
         char buf[128] = {};
         return DornSDKGetDeviceParam(h, buf, sizeof buf, "DeviceName") ==
                    static_cast<int>(param.size()) &&
                param == buf;
       },
       [](void* h) { DornSDKDisconnect(h); },
       [&] { return count(panelCommands(), kPanelGetParam) == 1; },
       [&] { return closedAfter(panelCommands(), kPanelGetParam, kPanelDisconnect); }},
      {"terminal connection", [&] { return openConnection(); },
       [&](void* c) {
         unsigned char buf[64] = {};
         uint16_t code = CMD_GET_VERSION;
         XEMBPRO_SENDCMD(c, &code, buf, sizeof buf, 0, kTimeout);
         return code == CMD_ACK_OK && buf[0] != 0;
       },
       [](void* c) { XEMBPRO_CLOSE(c); },
       [&] { return count(terminalCommands(), CMD_GET_VERSION) == 1; },
       [&] { return closedAfter(terminalCommands(), CMD_GET_VERSION, CMD_EXIT); }},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    void* h = f.open();
    ASSERT_NE(h, nullptr);
    panel.setReplyDelay(kReplyDelay);
    terminal.setReplyDelay(kReplyDelay);
    std::atomic<bool> answered{false};
    std::thread caller([&] { answered = f.exchange(h); });
    const bool seen = eventually(f.requestSeen);
    f.close(h);
    caller.join();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(answered.load());
    EXPECT_TRUE(f.closedAfterRequest());
    panel.setReplyDelay(0);
    terminal.setReplyDelay(0);
    panel.clearFrames();
    terminal.clearPackets();
  }
}

// What the event callback saw of its own close.
std::atomic<void*> gCallbackConnection{nullptr};
sim::TerminalSim* gCallbackTerminal = nullptr;
std::atomic<bool> gClosedInCallback{false};
std::atomic<bool> gLiveAfterClose{true};
std::atomic<int> gExitsDuringCallback{-1};
std::atomic<int> gCallResultInCallback{-1};

void closeFromEvent(int, int, int, intptr_t) {
  void* c = gCallbackConnection.exchange(nullptr);
  if (c == nullptr) return;
  XEMBPRO_CLOSE(c);  // returns at once: the closing thread finishes it
  gClosedInCallback = true;
  gLiveAfterClose = isLiveHandle(c, HandleKind::kTerminalConnection);
  uint16_t code = CMD_GET_VERSION;
  gCallResultInCallback = XEMBPRO_SENDCMD(c, &code, nullptr, 0, 0, 100) == 0 && code == CMD_GET_VERSION;
  int exits = 0;
  for (const auto& p : gCallbackTerminal->packets()) exits += p.command == CMD_EXIT;
  gExitsDuringCallback = exits;
}

TEST_F(HandleLifetimeTest, CloseFromTheEventCallbackIsFinishedOnAClosingThread) {
  void* c = openConnection(closeFromEvent);
  ASSERT_NE(c, nullptr);
  gCallbackTerminal = &terminal;
  uint8_t mask[4] = {0xFF, 0xFF, 0, 0};
  uint16_t code = CMD_REG_EVENT;
  XEMBPRO_SENDCMD(c, &code, mask, 0, sizeof mask, kTimeout);
  ASSERT_EQ(code, CMD_ACK_OK);
  gCallbackConnection = c;
  terminal.pushEvent(1, {9, 9});
  EXPECT_TRUE(eventually([&] { return terminal.pendingEvents() == 0; }));
  // The worker reads the event while this request waits.
  code = CMD_ENABLEDEVICE;
  XEMBPRO_SENDCMD(c, &code, nullptr, 0, 0, kTimeout);
  EXPECT_TRUE(awaitClosingThreads(10000));

  EXPECT_TRUE(gClosedInCallback.load());
  EXPECT_FALSE(gLiveAfterClose.load()) << "dead as soon as the close returned";
  EXPECT_EQ(gCallResultInCallback.load(), 1) << "a call after the close is refused";
  EXPECT_EQ(gExitsDuringCallback.load(), 0) << "nothing is closed under the callback";
  EXPECT_EQ(count(terminalCommands(), CMD_EXIT), 1u);
  // The closed connection is refused everywhere and frees nothing twice.
  const size_t packets = terminal.packets().size();
  code = CMD_GET_VERSION;
  EXPECT_EQ(XEMBPRO_SENDCMD(c, &code, nullptr, 0, 0, kTimeout), 0);
  EXPECT_EQ(code, CMD_GET_VERSION);
  XEMBPRO_CLOSE(c);
  EXPECT_EQ(terminal.packets().size(), packets);
  // The callback never ran: the connection is still ours to close.
  if (void* left = gCallbackConnection.exchange(nullptr)) XEMBPRO_CLOSE(left);
}

std::atomic<void*> gProgressConnection{nullptr};
std::atomic<bool> gLiveAfterProgressClose{true};

void closeFromProgress(int, int) {
  void* c = gProgressConnection.exchange(nullptr);
  if (c == nullptr) return;
  XEMBPRO_CLOSE(c);  // inside the read on this thread: finished when it ends
  gLiveAfterProgressClose = isLiveHandle(c, HandleKind::kTerminalConnection);
}

TEST_F(HandleLifetimeTest, CloseFromADownloadProgressCallbackEndsTheReadFirst) {
  void* c = openConnection();
  ASSERT_NE(c, nullptr);
  std::vector<uint8_t> set(20000);
  for (size_t i = 0; i < set.size(); ++i) set[i] = static_cast<uint8_t>(i * 7 + i / 251);
  terminal.setCompressThreshold(1u << 30);
  terminal.setFile("set.bin", set);
  XEMBPRO_SetDownloadProcessCallBack(c, closeFromProgress);
  gProgressConnection = c;
  std::vector<uint8_t> out(set.size(), 0);
  std::memcpy(out.data(), "set.bin", 8);
  uint16_t code = 1702;  // read a file
  const int n = XEMBPRO_READDATA2(c, &code, out.data(), static_cast<int>(out.size()), 8, 8192,
                                  kTimeout);
  EXPECT_EQ(gProgressConnection.load(), nullptr) << "the callback ran";
  EXPECT_FALSE(gLiveAfterProgressClose.load());
  EXPECT_EQ(n, static_cast<int>(set.size()));
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_TRUE(out == set);
  // The close ran when the read ended, before it returned.
  const auto commands = terminalCommands();
  EXPECT_EQ(count(commands, CMD_EXIT), 1u);
  EXPECT_TRUE(closedAfter(commands, CMD_FREE_DATA, CMD_EXIT));
  code = CMD_GET_VERSION;
  EXPECT_EQ(XEMBPRO_SENDCMD(c, &code, nullptr, 0, 0, kTimeout), 0);
  XEMBPRO_CLOSE(c);
  EXPECT_EQ(count(terminalCommands(), CMD_EXIT), 1u);
  if (void* left = gProgressConnection.exchange(nullptr)) XEMBPRO_CLOSE(left);
}

// The TCP module, except that once armed its send first runs a hook: code
// the application runs on the caller's thread from inside a call, as the
// Java side of the Bluetooth bridge does.
COMM_SENDCMD_PROC gTcpSendCmd = nullptr;
std::atomic<int> gHookCommand{-1};
std::function<void()>* gHook = nullptr;

int hookSendCmd(void* link, int command, const unsigned char* data, int length,
                _SessionHdr_* header) {
  int armed = command;
  if (gHookCommand.compare_exchange_strong(armed, -1) && gHook != nullptr) (*gHook)();
  return gTcpSendCmd(link, command, data, length, header);
}

TEST_F(HandleLifetimeTest, PanelCloseFromInsideItsOwnCallLetsTheCallFinishFirst) {
  const ST_COMM_MODULE* tcp = find_comm_module_by_proto("TCP");
  ASSERT_NE(tcp, nullptr);
  ST_COMM_MODULE hooked = *tcp;
  gTcpSendCmd = tcp->SENDCMD;
  hooked.protocol = "HOOKTCP";
  hooked.library = "hookcomm";
  hooked.SENDCMD = hookSendCmd;
  ASSERT_EQ(install_comm_module(&hooked), 0);

  const std::string param = "DeviceName=Panel-Test";
  struct Case {
    const char* name;
    HandleKind kind;
    std::function<void*()> open;
    std::function<bool(void*)> call;  // true when answered as expected
    std::function<void(void*)> close;
    std::function<bool(void*)> refused;
  };
  const Case cases[] = {
      {"panel session", HandleKind::kDornSession,
       [&] {
         StrList* settings = sl::create("=");
         sl::setValueInt(settings, "timeout", kTimeout);
         return COMMDORN_INIT("hookcomm", "127.0.0.1", panel.tcpPort(), 0, 0, settings, nullptr);
       },
       [&](void* v) {
         unsigned char buf[128] = "DeviceName";
         unsigned short cmd = kPanelGetParam;
         int length = sizeof buf;
         return COMMDORN_SENDCMD(v, &cmd, buf, &length, 10, kTimeout) ==
                static_cast<int>(param.size());
       },
       [](void* v) { COMMDORN_CLOSE(v); },
       [](void* v) {
         unsigned short cmd = kPanelGetParam;
         int length = 0;
         return COMMDORN_SENDCMD(v, &cmd, nullptr, &length, 0, kTimeout) == -1;
       }},
      {"panel handle", HandleKind::kDornHandle,
       [&] {
         const std::string text = "protocol=HOOKTCP,address=127.0.0.1,port=" +
                                  std::to_string(panel.tcpPort()) + ",timeout=" +
                                  std::to_string(kTimeout);
         return DornSDKConnect(text.c_str());
       },
       [&](void* v) {
         char buf[128] = {};
         return DornSDKGetDeviceParam(v, buf, sizeof buf, "DeviceName") ==
                    static_cast<int>(param.size()) &&
                param == buf;
       },
       [](void* v) { DornSDKDisconnect(v); },
       [](void* v) {
         char buf[16];
         return DornSDKGetDeviceParam(v, buf, sizeof buf, "DeviceName") == -6;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* h = c.open();
    EXPECT_NE(h, nullptr);
    if (h == nullptr) continue;
    panel.clearFrames();
    bool closedInside = false;
    bool liveInside = true;
    std::function<void()> hook = [&] {
      c.close(h);
      closedInside = true;
      liveInside = isLiveHandle(h, c.kind);
    };
    gHook = &hook;
    gHookCommand = kPanelGetParam;
    EXPECT_TRUE(c.call(h)) << "answered as if no close had come";
    gHook = nullptr;
    EXPECT_TRUE(closedInside);
    EXPECT_FALSE(liveInside) << "dead as soon as the close returned";
    EXPECT_TRUE(closedAfter(panelCommands(), kPanelGetParam, kPanelDisconnect));
    EXPECT_TRUE(c.refused(h));
    EXPECT_EQ(count(panelCommands(), kPanelDisconnect), 1u);
  }
  gHookCommand = -1;
  EXPECT_EQ(uninstall_comm_module("HOOKTCP"), 0);
}

// Every function of every family, given a value that is no open handle of
// its kind, returns the family's null-handle result, sends nothing and
// touches nothing behind the value.
TEST_F(HandleLifetimeTest, ValuesThatAreNoOpenHandleOfTheKindGetTheNullHandleResult) {
  void* session = openSession();
  void* handle = openHandle();
  void* connection = openConnection();
  void* closedSession = openSession();
  void* closedHandle = openHandle();
  void* closedConnection = openConnection();
  ASSERT_TRUE(session && handle && connection && closedSession && closedHandle &&
              closedConnection);
  COMMDORN_CLOSE(closedSession);
  DornSDKDisconnect(closedHandle);
  XEMBPRO_CLOSE(closedConnection);
  alignas(16) unsigned char zeros[4096] = {};
  std::vector<unsigned char> ones(8192, 0xFF);
  void* inside = static_cast<char*>(handle) + 1;

  unsigned char buf[256];
  char text[256];
  unsigned short cmd = 0;
  int length = 0;
  using Call = std::function<int(void*)>;
  struct Calls {
    const char* family;
    std::vector<std::pair<const char*, Call>> calls;
    std::vector<void*> refused;  // values of other kinds, closed or made up
  };
  auto reset = [&] {
    std::memset(buf, 0, sizeof buf);
    std::memset(text, 0, sizeof text);
    cmd = kPanelGetParam;
    length = sizeof buf;
  };
  const std::vector<void*> madeUp = {zeros, ones.data(), inside};
  auto with = [&](std::vector<void*> v) {
    v.insert(v.end(), madeUp.begin(), madeUp.end());
    return v;
  };
  const int rtLogNull = DornSDKLastError();
  const Calls families[] = {
      {"COMMDORN_ (-1)",
       {{"SENDCMD", [&](void* v) { return COMMDORN_SENDCMD(v, &cmd, buf, &length, 4, 100); }},
        {"SENDCMD2",
         [&](void* v) { return COMMDORN_SENDCMD2(v, &cmd, buf, &length, 4, 100, 0, 0); }},
        {"SENDDATA", [&](void* v) { return COMMDORN_SENDDATA(v, buf, 4, 0, 100); }},
        {"SENDCMDDATA",
         [&](void* v) { return COMMDORN_SENDCMDDATA(v, &cmd, nullptr, &length, buf, 4, 100); }},
        {"READDATA", [&](void* v) { return READDATA(v, &cmd, text, 16, 64, 100); }},
        {"READCMDDATA",
         [&](void* v) { return COMMDORN_READCMDDATA(v, &cmd, buf, &length, 4, 100); }}},
       with({closedSession, handle, connection})},
      {"DornSDK (-6)",
       {{"GetDeviceData",
         [&](void* v) { return DornSDKGetDeviceData(v, text, sizeof text, "user", "", "", ""); }},
        {"GetDeviceData twin",
         [&](void* v) { return GetDeviceData(v, text, sizeof text, "user", "", "", ""); }},
        {"SetDeviceData", [&](void* v) { return DornSDKSetDeviceData(v, "user", "Pin=1"); }},
        {"GetDeviceDataCount", [&](void* v) { return DornSDKGetDeviceDataCount(v, "user", ""); }},
        {"DeleteDeviceData",
         [&](void* v) { return DornSDKDeleteDeviceData(v, "user", "Pin=1"); }},
        {"ControlDevice", [&](void* v) { return DornSDKControlDevice(v, 1, 1, 1, 5, 0, ""); }},
        {"GetDeviceParam",
         [&](void* v) { return DornSDKGetDeviceParam(v, text, sizeof text, "DeviceName"); }},
        {"SetDeviceParam", [&](void* v) { return DornSDKSetDeviceParam(v, "Note=x"); }},
        {"GetDeviceFileData",
         [&](void* v) {
           int n = sizeof text;
           return DornSDKGetDeviceFileData(v, text, &n, "a.txt", "");
         }},
        {"SetDeviceFileData", [&](void* v) { return DornSDKSetDeviceFileData(v, "a.txt", "x", 1); }},
        {"SetAppid", [&](void* v) { return DornSDKSetAppid(v, "app"); }},
        {"SetAppid twin", [&](void* v) { return SetAppid(v, "app"); }},
        {"GetRTLog (last error)",
         [&](void* v) { return DornSDKGetRTLog(v, text, sizeof text) == rtLogNull ? -6 : 0; }}},
       with({closedHandle, session, connection})},
      {"XEMBPRO_",
       {{"SENDCMD (0, code kept)",
         [&](void* v) {
           uint16_t code = CMD_GET_VERSION;
           const int r = XEMBPRO_SENDCMD(v, &code, buf, sizeof buf, 0, 100);
           return r == 0 && code == CMD_GET_VERSION ? 0 : 1;
         }},
        {"SENDDATA (0)", [&](void* v) { return XEMBPRO_SENDDATA(v, buf, 4, 100); }},
        {"SENDCMDDATA (0)",
         [&](void* v) {
           uint16_t code = CMD_GET_VERSION;
           return XEMBPRO_SENDCMDDATA(v, &code, buf, 4, buf + 8, 4, 100);
         }},
        {"READDATA (-5)",
         [&](void* v) {
           uint16_t code = 1702;
           return XEMBPRO_READDATA(v, &code, buf, sizeof buf, 8, 64, 100) + 5;
         }},
        {"READDATA1 (-5)",
         [&](void* v) {
           uint16_t code = 1702;
           return XEMBPRO_READDATA1(v, &code, buf, sizeof buf, 8, 1, 100) + 5;
         }},
        {"READDATA2 (-1)",
         [&](void* v) {
           uint16_t code = 1702;
           return XEMBPRO_READDATA2(v, &code, buf, sizeof buf, 8, 64, 100) + 1;
         }},
        {"READDB (-5)",
         [&](void* v) {
           int n = sizeof buf;
           return XEMBPRO_READDB(v, 5, 64, buf, &n) + 5;
         }},
        {"READMEMORY (-2)",
         [&](void* v) { return XEMBPRO_READMEMORY(v, 1504, 0, 16, 16, 1, buf) + 2; }},
        {"ReadBlock (-2)", [&](void* v) { return ReadBlock(v, 1504, 0, 16, 1, buf) + 2; }}},
       with({closedConnection, session, handle})},
  };
  const int expected[] = {-1, -6, 0};
  const size_t panelBefore = panel.frames().size();
  const size_t terminalBefore = terminal.packets().size();
  for (size_t f = 0; f < 3; ++f) {
    SCOPED_TRACE(families[f].family);
    for (void* value : families[f].refused) {
      for (const auto& call : families[f].calls) {
        SCOPED_TRACE(call.first);
        reset();
        EXPECT_EQ(call.second(value), expected[f]);
      }
    }
  }
  // The closes and setters ignore them as well.
  for (void* v : with({closedSession, closedHandle, closedConnection})) {
    COMMDORN_CLOSE(v);
    DornSDKDisconnect(v);
    Disconnect(v);
    XEMBPRO_CLOSE(v);
    SetBuffLen(v, 64);
    XEMBPRO_SetDownloadProcessCallBack(v, nullptr);
  }
  COMMDORN_CLOSE(handle);
  COMMDORN_CLOSE(connection);
  DornSDKDisconnect(session);
  DornSDKDisconnect(connection);
  XEMBPRO_CLOSE(session);
  XEMBPRO_CLOSE(handle);
  EXPECT_EQ(panel.frames().size(), panelBefore) << "nothing was sent to the panel";
  EXPECT_EQ(terminal.packets().size(), terminalBefore) << "nothing was sent to the terminal";
  EXPECT_TRUE(std::all_of(zeros, zeros + sizeof zeros, [](unsigned char b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(ones.begin(), ones.end(), [](unsigned char b) { return b == 0xFF; }));

  // The live handles of each kind still work, then close once.
  reset();
  EXPECT_GE(COMMDORN_SENDCMD(session, &cmd, buf, &length, 0, kTimeout), 0);
  EXPECT_EQ(DornSDKGetDeviceParam(handle, text, sizeof text, "DeviceName"), 21);
  uint16_t code = CMD_GET_VERSION;
  XEMBPRO_SENDCMD(connection, &code, buf, sizeof buf, 0, kTimeout);
  EXPECT_EQ(code, CMD_ACK_OK);
  COMMDORN_CLOSE(session);
  DornSDKDisconnect(handle);
  XEMBPRO_CLOSE(connection);
  EXPECT_EQ(count(panelCommands(), kPanelDisconnect), 4u);  // two closed early, two now
  EXPECT_EQ(count(terminalCommands(), CMD_EXIT), 2u);
}

}  // namespace
}  // namespace ovx::test
