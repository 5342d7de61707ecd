// The panel's side of the simulator sockets (sim_net.h): frames of a TCP
// client, UDP peers and the search port.
#pragma once

#include <string>
#include <vector>

#include "panel_state.h"
#include "sim_net.h"

namespace ovx::sim {

class PanelNet : public SimNet {
 public:
  explicit PanelNet(PanelSim::Impl& impl);
  ~PanelNet();
  bool start(const PanelSimOptions& opts, std::string* error);

 private:
  void connLoop(int fd, int peer);
  void udpLoop();
  void udpFrame(LinkState& ls, const std::vector<uint8_t>& buf, size_t n, bool* drop,
                const sockaddr_in& from);
  SearchAnswer searchAnswer(const uint8_t* data, size_t size);

  PanelSim::Impl& impl_;
};

}  // namespace ovx::sim
