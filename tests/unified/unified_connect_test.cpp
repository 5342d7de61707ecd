// OvxConnect against both simulators (sim/): the automatic choice of protocol
// (panel first, terminal second, not after a panel that answered), the
// explicit kinds, and the connection texts a terminal accepts.
#include <ostream>
#include <string>

#include "ovx/terminal_api.h"
#include "unified_fixture.h"

namespace ovx::test {
namespace {

template <typename T>
std::string caseName(const ::testing::TestParamInfo<T>& info) {
  return info.param.name;
}

// Cases print as their names.
template <typename T>
void printCase(const T& c, std::ostream* os) {
  *os << c.name;
}

enum class Device { Panel, TerminalTcp, TerminalUdp, ClosedPort };

struct ConnectCase {
  const char* name;
  int kind;
  Device device;
  bool connects;
  int kindAfter;
  int lockCount;  // what the handle's device answers: a panel LockCount, a terminal 1
};

// Nothing listens on loopback port 1.
const char kClosedPort[] = "protocol=TCP,address=127.0.0.1,port=1,timeout=1000";

void PrintTo(const ConnectCase& c, std::ostream* os) { printCase(c, os); }

const ConnectCase kConnectCases[] = {
    {"AnyFindsPanel", OVX_DEVICE_ANY, Device::Panel, true, OVX_DEVICE_PANEL, 4},
    {"AnyFindsTerminalOverTcp", OVX_DEVICE_ANY, Device::TerminalTcp, true, OVX_DEVICE_TERMINAL, 1},
    {"AnyFindsTerminalOverUdp", OVX_DEVICE_ANY, Device::TerminalUdp, true, OVX_DEVICE_TERMINAL, 1},
    {"PanelKindOnPanel", OVX_DEVICE_PANEL, Device::Panel, true, OVX_DEVICE_PANEL, 4},
    {"TerminalKindOnTerminal", OVX_DEVICE_TERMINAL, Device::TerminalTcp, true, OVX_DEVICE_TERMINAL,
     1},
    {"PanelKindOnTerminalFails", OVX_DEVICE_PANEL, Device::TerminalTcp, false, OVX_DEVICE_PANEL, 0},
    {"TerminalKindOnClosedPortFails", OVX_DEVICE_TERMINAL, Device::ClosedPort, false,
     OVX_DEVICE_TERMINAL, 0},
    {"UnknownKindTriesNothing", 3, Device::Panel, false, 3, 0},
    {"NegativeKindTriesNothing", -1, Device::TerminalTcp, false, -1, 0},
};

class AutomaticChoice : public UnifiedTest, public ::testing::WithParamInterface<ConnectCase> {
 protected:
  std::string textFor(Device d) const {
    switch (d) {
      case Device::Panel:
        return panelText();
      case Device::TerminalTcp:
        return terminalText("TCP");
      case Device::TerminalUdp:
        return terminalText("UDP");
      case Device::ClosedPort:
        break;
    }
    return kClosedPort;
  }
};

TEST_P(AutomaticChoice, ConnectsThroughTheRightClient) {
  const ConnectCase& c = GetParam();
  int kind = 0;
  void* h = connect(c.kind, textFor(c.device), &kind);
  EXPECT_EQ(h != nullptr, c.connects);
  EXPECT_EQ(kind, c.kindAfter);
  const bool panelAsked = !panel.frames().empty();
  const bool terminalAsked = !terminalPackets(kTermConnect).empty();
  const bool knownKind = c.kind >= OVX_DEVICE_ANY && c.kind <= OVX_DEVICE_TERMINAL;
  // The panel protocol reaches a panel only; the terminal protocol is tried
  // only after the panel protocol failed, or when asked for.
  EXPECT_EQ(panelAsked, knownKind && c.device == Device::Panel);
  const bool terminalExpected = knownKind && c.kind != OVX_DEVICE_PANEL &&
                                c.device != Device::Panel && c.device != Device::ClosedPort;
  EXPECT_EQ(terminalAsked, terminalExpected);
  if (h != nullptr) {
    EXPECT_EQ(OvxGetLockCount(h), c.lockCount);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, AutomaticChoice, ::testing::ValuesIn(kConnectCases),
                         caseName<ConnectCase>);

// A panel that answered the handshake but whose table structure could not
// be read (-107), or that refused the password (-14), is not tried as a
// terminal: the terminal engine's status of its last open stays as it was
// (an open on the panel's port would leave -5).
struct AnsweredCase {
  const char* name;
  int expected;
};

void PrintTo(const AnsweredCase& c, std::ostream* os) { printCase(c, os); }

class PanelThatAnswered : public UnifiedTest, public ::testing::WithParamInterface<AnsweredCase> {};

TEST_P(PanelThatAnswered, IsNotTriedAsATerminal) {
  ASSERT_EQ(X_Connect_NETEX("127.0.0.1", 1, nullptr, 0, 0), nullptr);
  ASSERT_EQ(X_LastError(), -2);
  if (GetParam().expected == -107)
    panel.overrideNextReply(kPanelTableStruct, kPanelError, {static_cast<uint8_t>(-12)});
  else
    panel.setPassword("s3cret");
  int kind = OVX_DEVICE_ANY;
  EXPECT_EQ(connect(OVX_DEVICE_ANY, panelText(), &kind), nullptr);
  EXPECT_EQ(kind, OVX_DEVICE_ANY);
  EXPECT_EQ(OvxGetLastError(nullptr), GetParam().expected);
  EXPECT_EQ(X_LastError(), -2);
  EXPECT_FALSE(panel.frames().empty());
}

INSTANTIATE_TEST_SUITE_P(Refusals, PanelThatAnswered,
                         ::testing::Values(AnsweredCase{"TableStructure", -107},
                                           AnsweredCase{"Password", -14}),
                         caseName<AnsweredCase>);

// Terminal connection texts: the key names, the password in any base, the
// protocol compared exactly. The terminal demands key 31.
struct TextCase {
  const char* name;
  const char* keys;  // with PORT and UPORT for the simulator's TCP and UDP ports
  bool connects;
  bool reachesTerminal;
};

void PrintTo(const TextCase& c, std::ostream* os) { printCase(c, os); }

const TextCase kTextCases[] = {
    {"HexPassword", "protocol=TCP,address=127.0.0.1,port=PORT,passwd=0x1F", true, true},
    {"OtherKeyNames", "Protocol=TCP,Addr=127.0.0.1,Port=PORT,password=31", true, true},
    {"OctalPasswordOverUdp", "prot=UDP,IPAddress=127.0.0.1,port=UPORT,PASSWORD=037", true, true},
    {"UidAndProt", "Prot=TCP,uid=127.0.0.1,port=PORT,passwd=31", true, true},
    {"WrongPassword", "protocol=TCP,address=127.0.0.1,port=PORT,passwd=30", false, true},
    {"LowerCaseProtocol", "protocol=tcp,address=127.0.0.1,port=PORT,passwd=31", false, false},
    {"NoAddress", "protocol=TCP,port=PORT,passwd=31", false, false},
    {"NoProtocol", "address=127.0.0.1,port=PORT,passwd=31", false, false},
};

class TerminalText : public UnifiedTest, public ::testing::WithParamInterface<TextCase> {};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  return text;
}

TEST_P(TerminalText, IsParsedAsTheTerminalApiNeedsIt) {
  terminal.setCommKey(31);
  std::string text = replaced(GetParam().keys, "UPORT", std::to_string(terminal.udpPort()));
  text = replaced(text, "PORT", std::to_string(terminal.tcpPort()));
  int kind = OVX_DEVICE_TERMINAL;
  void* h = connect(OVX_DEVICE_TERMINAL, text, &kind);
  EXPECT_EQ(h != nullptr, GetParam().connects) << text;
  EXPECT_EQ(!terminalPackets(kTermConnect).empty(), GetParam().reachesTerminal);
  if (h != nullptr) {
    EXPECT_EQ(OvxGetLockCount(h), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, TerminalText, ::testing::ValuesIn(kTextCases),
                         caseName<TextCase>);

// P4P goes to the relayed link, whose comm library is not installed here:
// the engine reports that no comm library could be loaded.
TEST_F(UnifiedTest, P4pUsesTheRelayedLink) {
  ASSERT_EQ(X_Connect_NETEX("127.0.0.1", 1, nullptr, 0, 0), nullptr);
  ASSERT_EQ(X_LastError(), -2);
  EXPECT_EQ(connect(OVX_DEVICE_TERMINAL, "protocol=P4P,address=127.0.0.1"), nullptr);
  EXPECT_EQ(X_LastError(), -1);
}

TEST_F(UnifiedTest, NullArgumentsConnectNothing) {
  EXPECT_EQ(OvxConnect(nullptr, panelText().c_str()), nullptr);
  for (int kind : {OVX_DEVICE_ANY, OVX_DEVICE_PANEL, OVX_DEVICE_TERMINAL}) {
    int k = kind;
    EXPECT_EQ(OvxConnect(&k, nullptr), nullptr);
    EXPECT_EQ(k, kind);
  }
  EXPECT_TRUE(panel.frames().empty());
  EXPECT_TRUE(terminal.packets().empty());
}

}  // namespace
}  // namespace ovx::test
