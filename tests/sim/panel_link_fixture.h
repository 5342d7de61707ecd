// A hand-built panel-protocol peer for the simulator's tests: frames, CRCs
// and sessions written here from the wire layout, not taken from the client
// library or from the simulator.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "panel_sim.h"

namespace ovx::test {

using Bytes = std::vector<uint8_t>;

uint16_t refCrc16(const uint8_t* p, size_t n);  // bitwise CRC-16/ARC
uint32_t refCrc32(const uint8_t* p, size_t n);  // bitwise CRC-32
Bytes refFrame(uint8_t command, const Bytes& payload);
Bytes text(const std::string& s);
Bytes u32le(uint32_t v);
uint32_t getU32le(const uint8_t* p);
bool lzoExpand(const Bytes& in, size_t plainLen, Bytes* out);

struct RxFrame {
  bool got = false;
  bool crcOk = false;
  uint8_t command = 0;
  Bytes payload;  // as received (session header included)
};

struct PanelReply {
  bool got = false;
  uint8_t command = 0;
  Bytes data;  // after the session header
  uint16_t sessionId = 0, counter = 0;
  int8_t code() const { return data.empty() ? 0 : static_cast<int8_t>(data[0]); }
};

// One client link (TCP or UDP) to the simulator on 127.0.0.1.
class PanelPeer {
 public:
  PanelPeer(bool udp, uint16_t port);
  ~PanelPeer();
  PanelPeer(const PanelPeer&) = delete;
  PanelPeer& operator=(const PanelPeer&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool sendRaw(const Bytes& bytes);
  RxFrame receive(int timeoutMs);
  // True when the panel closed the TCP link within the time.
  bool closedByPanel(int timeoutMs);

  // Sends with the session header while a session is on; strips and keeps
  // the header of the reply.
  PanelReply exchange(uint8_t command, const Bytes& data, int timeoutMs = 2000);
  PanelReply connectEx(const std::string& password);
  PanelReply connectNew(const std::string& password);

  // Fetches an answer announced by a reply of command 13.
  bool fetch(const PanelReply& announce, Bytes* plain, std::string* why);
  // Command whose answer may be inline or announced.
  bool readAnswer(uint8_t command, const Bytes& data, Bytes* answer, std::string* why);
  // Uploads a request in chunks, asks for the hash, then frees (which runs
  // the command); returns the free exchange's reply.
  PanelReply upload(uint8_t command, const Bytes& request, size_t packageSize, uint32_t* panelHash);

  bool session = false;
  uint16_t sessionId = 0;
  uint16_t counter = 0;

 private:
  int fd_ = -1;
  Bytes pending_;
};

// Table structure and data used by most simulator tests.
extern const char kTestPanelData[];

class PanelSimTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  PanelPeer& tcpPeer();  // a connected, session-mode TCP peer
  ovx::sim::PanelSim sim;
  std::vector<std::unique_ptr<PanelPeer>> peers;
};

}  // namespace ovx::test
