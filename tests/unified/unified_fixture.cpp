#include "unified_fixture.h"

namespace ovx::test {

void UnifiedTest::SetUp() {
  std::string error;
  ASSERT_TRUE(panel.loadDataFile(OVX_SOURCE_DIR "/sim/panel/sample-panel.txt", &error)) << error;
  sim::PanelSimOptions p;
  p.tcpPort = 0;
  ASSERT_TRUE(panel.start(p, &error)) << error;
  sim::TerminalSimOptions t;
  t.tcpPort = 0;
  t.udpPort = 0;
  ASSERT_TRUE(terminal.start(t, &error)) << error;
}

void UnifiedTest::TearDown() {
  for (void* h : handles) OvxDisconnect(h);
  panel.stop();
  terminal.stop();
}

// Short time-outs: a request to the wrong kind of device gives up quickly.
std::string UnifiedTest::panelText(const std::string& extra) const {
  return "protocol=TCP,address=127.0.0.1,port=" + std::to_string(panel.tcpPort()) +
         ",timeout=2000,senddelay=0" + extra;
}

std::string UnifiedTest::terminalText(const std::string& protocol, const std::string& extra) const {
  const unsigned port = protocol == "UDP" ? terminal.udpPort() : terminal.tcpPort();
  return "protocol=" + protocol + ",address=127.0.0.1,port=" + std::to_string(port) +
         ",timeout=2000,senddelay=0" + extra;
}

void* UnifiedTest::connect(int kind, const std::string& text, int* kindOut) {
  int k = kind;
  void* h = OvxConnect(&k, text.c_str());
  if (kindOut != nullptr) *kindOut = k;
  if (h != nullptr) handles.push_back(h);
  return h;
}

std::vector<sim::PanelFrame> UnifiedTest::panelFrames(uint8_t command) const {
  std::vector<sim::PanelFrame> out;
  for (const auto& f : panel.frames())
    if (f.command == command) out.push_back(f);
  return out;
}

std::vector<sim::TerminalPacket> UnifiedTest::terminalPackets(uint16_t command) const {
  std::vector<sim::TerminalPacket> out;
  for (const auto& p : terminal.packetsOf(command))
    if (p.link != sim::TerminalLink::Search) out.push_back(p);
  return out;
}

std::string UnifiedTest::textOf(const std::vector<uint8_t>& data) {
  std::string s(data.begin(), data.end());
  const size_t zero = s.find('\0');
  return zero == std::string::npos ? s : s.substr(0, zero);
}

}  // namespace ovx::test
