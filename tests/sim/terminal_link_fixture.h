// A hand-built terminal-protocol peer for the terminal simulator's tests:
// packets, checksums, the envelope, the key and the hash are written here
// from the wire layout, not taken from the client library or the simulator.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "terminal_sim.h"

namespace ovx::test::term {

using Bytes = std::vector<uint8_t>;

enum : uint16_t {
  kConnect = 1000,
  kExit = 1001,
  kAuth = 1102,
  kRegEvent = 500,
  kOptionsRrq = 11,
  kOptionsWrq = 12,
  kPrepare = 1500,
  kData = 1501,
  kFree = 1502,
  kQuery = 1503,
  kRead = 1504,
  kHash = 119,
  kOk = 2000,
  kError = 2001,
  kRetry = 2003,
  kRepeat = 2004,
  kUnauth = 2005,
  kUnknown = 0xFFFF,
};

uint16_t refChecksum(const uint8_t* p, size_t n);  // RFC 1071, byte by byte
Bytes refPacket(uint16_t command, uint16_t sessionId, uint16_t replyId, const Bytes& data);
uint32_t refHash(const Bytes& b);  // shift-and-fold hash modulo 0xFEFFFF
Bytes refKey(uint32_t key, uint16_t sessionId, uint8_t tick);
Bytes le32(uint32_t v);
Bytes le16(uint16_t v);
uint32_t rd32(const uint8_t* p);
uint16_t rd16(const uint8_t* p);
Bytes cstr(const std::string& s);  // with the terminating zero
Bytes cat(Bytes a, const Bytes& b);
bool lzoExpand(const Bytes& in, size_t plainLen, Bytes* out);

struct Pkt {
  bool got = false;
  bool checksumOk = false;
  uint16_t cmd = 0, sid = 0, rid = 0;
  Bytes data;
  Bytes raw;
  std::string text() const;  // data up to the first zero
};

// The outcome of a read answered by CMD_PREPARE_DATA and blocks.
struct BlockRead {
  Pkt first;                // the reply (CMD_PREPARE_DATA or another code)
  std::vector<Pkt> blocks;  // CMD_DATA packets in arrival order
  Pkt end;                  // the closing CMD_ACK_OK, when it came
  uint32_t total = 0, blockSize = 0;
  bool allBlocks = false;  // every index seen with a good checksum
  Bytes data;
};

// One client link (TCP or UDP) to the simulator on 127.0.0.1.
class TermPeer {
 public:
  TermPeer(bool udp, uint16_t port);
  ~TermPeer();
  TermPeer(const TermPeer&) = delete;
  TermPeer& operator=(const TermPeer&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool sendRaw(const Bytes& packet);                    // adds the envelope on TCP
  bool sendBytes(const Bytes& bytes);                   // exactly these bytes
  bool send(uint16_t command, const Bytes& data = {});  // session id and counter
  Pkt receive(int timeoutMs);
  bool closedByTerminal(int timeoutMs);

  // Sends and waits for the reply whose reply id is the counter (events are
  // kept in `events`, others skipped); the counter then advances.
  Pkt exchange(uint16_t command, const Bytes& data = {}, int timeoutMs = 2000);
  Pkt connect();  // takes the session id, counter = 1
  Pkt authenticate(uint32_t key);
  BlockRead readBlocks(uint16_t command, const Bytes& data, int timeoutMs = 3000);
  // Buffered read: CMD_QUERY_DATA, CMD_READ_DATA ranges of `range` bytes,
  // hash check, expansion. The reply of CMD_QUERY_DATA goes to *query.
  bool readBuffered(uint16_t command, const Bytes& params, size_t range, Bytes* out, Pkt* query,
                    std::string* why);

  uint16_t session = 0;
  uint16_t counter = 0;
  std::vector<Pkt> events;

 private:
  int fd_ = -1;
  bool udp_ = false;
};

// A terminal with three users, templates and logs, started on TCP and UDP.
class TerminalFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  ovx::sim::TerminalSim sim;
};

}  // namespace ovx::test::term
