// The terminal's side of the simulator sockets (sim_net.h): packets in
// envelopes on a TCP connection, bare packets on UDP, the search request,
// and the events queued for each link.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "sim_net.h"
#include "terminal_state.h"

namespace ovx::sim {

// Faults of the network layer, changed at any time through TerminalSim:
// replies one id behind, and a seeded share of the datagrams of block
// streams left unsent (UDP only: a TCP stream loses nothing).
class TerminalNetFaults {
 public:
  // On: the reply to each request carries the request's reply id minus 1
  // (blocks, the stream's closing packet and events keep theirs).
  void setReplyOneBehind(bool on);
  // Of the datagrams of every answer that streams data blocks (its
  // announcement, blocks and closing packet; not data that comes inline in
  // the reply), `percent` (0-100) are not sent, picked by a generator started from `seed`: the same seed drops
  // the same datagrams of the same sequence.
  void setStreamDrops(int percent, uint32_t seed);
  // Datagrams left unsent so far.
  int droppedDatagrams() const;

  // Applies the faults to the answer to a request of reply id `requestId`.
  void apply(uint16_t requestId, bool datagrams, std::vector<TermPacketOut>& packets);

 private:
  mutable std::mutex mu_;
  bool oneBehind_ = false;
  int dropPercent_ = 0;
  uint64_t state_ = 0;
  int dropped_ = 0;
};

class TerminalNet : public SimNet {
 public:
  TerminalNet(TerminalSim::Impl& impl, TerminalNetFaults& faults);
  ~TerminalNet();
  bool start(const TerminalSimOptions& opts, std::string* error);

 private:
  void connLoop(int fd, int peer);
  bool serveStream(int fd, int peer, std::vector<uint8_t>& buf);
  void udpLoop();
  SearchAnswer searchAnswer(const uint8_t* data, size_t size);

  TerminalSim::Impl& impl_;
  TerminalNetFaults& faults_;
  std::string address_;
};

}  // namespace ovx::sim
