/*
 * Runs a simulated panel in the test process and gives the tests two ways to reach it: a
 * connection text for the handle functions, or a bare session opened directly. SetUp loads fixed
 * tables and parameters and then starts the panel, so ports and texts can be asked for only after
 * it has run. Requests the panel has recorded are read back by command to compare what was sent.
 * The exchange helper turns one command call with its in-out arguments into plain strings and a
 * result.
 */
#include "dorn_fixture.h"

#include <algorithm>

namespace ovx::test {

// Tests compare this text as a whole with what a handle has read. Its last line decides the kind
// of real-time log they expect.
const char kDornTestTables[] =
    "user=1,Pin=i1,CardNo=i2,Password=s3,Name=s4\n"
    "card=2,CardNo=i1,Pin=i2\n"
    "fileopt=1\n"
    "accessrtlog=9,Time=t1,Pin=s2,CardNo=i3,DoorId=i4,EventType=i5,InOut=i6,Verified=i7\n";

void DornPanelTest::SetUp() {
  std::string error;
  ASSERT_TRUE(sim.setTableStruct(kDornTestTables, &error)) << error;
  sim.setParam("DeviceName", "Panel-Test");
  sim.setParam("Note", "none");
  sim::PanelSimOptions options;
  // Port 0 lets the system pick free ports, so parallel test runs do not collide; port() returns
  // the ones chosen.
  options.tcpPort = 0;
  options.udpPort = 0;
  ASSERT_TRUE(sim.start(options, &error)) << error;
}

void DornPanelTest::TearDown() { sim.stop(); }

uint16_t DornPanelTest::port(PanelLink link) const {
  return link == PanelLink::Udp ? sim.udpPort() : sim.tcpPort();
}

std::string DornPanelTest::connectionText(PanelLink link, const std::string& extra,
                                          int timeout) const {
  std::string text = std::string("protocol=") + (link == PanelLink::Udp ? "UDP" : "TCP") +
                     ",address=127.0.0.1,port=" + std::to_string(port(link)) +
                     ",timeout=" + std::to_string(timeout);
  if (!extra.empty()) text += "," + extra;
  return text;
}

DornSession* DornPanelTest::openSession(PanelLink link, const char* password) {
  StrList* settings = sl::create("=");  // the session's from here on
  sl::setValueInt(settings, "timeout", kLinkTimeout);
  // Names the registered module directly, so no connection text is parsed. A failed open comes
  // back as null, with the reason in COMMDORN_LASTERROR.
  void* s = COMMDORN_INIT(link == PanelLink::Udp ? "udpcomm" : "tcpcomm", "127.0.0.1",
                          port(link), 0, 0, settings, password);
  return static_cast<DornSession*>(s);
}

// Copies the matching frames in the order the panel recorded them, so repeated attempts can be
// compared with each other.
std::vector<PanelFrame> DornPanelTest::received(uint8_t command) const {
  std::vector<PanelFrame> out;
  for (const PanelFrame& f : sim.frames())
    if (f.command == command) out.push_back(f);
  return out;
}

std::vector<uint8_t> DornPanelTest::receivedCommands() const {
  std::vector<uint8_t> out;
  for (const PanelFrame& f : sim.frames()) out.push_back(f.command);
  return out;
}

Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string repeatText(char c, size_t n) { return std::string(n, c); }

int exchange(void* session, uint16_t command, const std::string& request, std::string* reply,
             int capacity, int timeout, uint16_t* replyCommand) {
  // One buffer carries the request out and the reply back, so it must hold the larger of the two.
  // With capacity 12 and a request of 10 bytes it has 12.
  std::vector<unsigned char> buf(std::max<size_t>(static_cast<size_t>(capacity), request.size()));
  std::copy(request.begin(), request.end(), buf.begin());
  unsigned short cmd = command;
  // Holds the reply capacity going in and the reply length coming out; the request size is a
  // separate argument.
  int length = capacity;
  const int rc = COMMDORN_SENDCMD(session, &cmd, buf.data(), &length,
                                  static_cast<int>(request.size()), timeout);
  // Set after failures as well, so a test can check which error reply the panel sent.
  if (replyCommand != nullptr) *replyCommand = cmd;
  // The length is clamped to the capacity because a failed call may leave a value that would put
  // the end of the range outside the buffer.
  if (reply != nullptr)
    reply->assign(buf.begin(), buf.begin() + std::clamp(length, 0, capacity));
  return rc;
}

}  // namespace ovx::test
