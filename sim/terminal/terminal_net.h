// The terminal's side of the simulator sockets (sim_net.h): packets in
// envelopes on a TCP connection, bare packets on UDP, the search request,
// and the events queued for each link.
#pragma once

#include <string>
#include <vector>

#include "sim_net.h"
#include "terminal_state.h"

namespace ovx::sim {

class TerminalNet : public SimNet {
 public:
  explicit TerminalNet(TerminalSim::Impl& impl);
  ~TerminalNet();
  bool start(const TerminalSimOptions& opts, std::string* error);

 private:
  void connLoop(int fd, int peer);
  bool serveStream(int fd, int peer, std::vector<uint8_t>& buf);
  void udpLoop();
  SearchAnswer searchAnswer(const uint8_t* data, size_t size);

  TerminalSim::Impl& impl_;
  std::string address_;
};

}  // namespace ovx::sim
