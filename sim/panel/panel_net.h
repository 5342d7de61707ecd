// Sockets and threads of the panel simulator.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "panel_state.h"

namespace ovx::sim {

class PanelNet {
 public:
  explicit PanelNet(PanelSim::Impl& impl);
  ~PanelNet();
  bool start(const PanelSimOptions& opts, std::string* error);
  void stop();
  bool running() const { return running_; }
  uint16_t tcpPort() const { return tcpPort_; }
  uint16_t udpPort() const { return udpPort_; }

 private:
  struct Conn;
  bool waitStop(int ms);
  void acceptLoop();
  void connLoop(Conn* c, int peer);
  void udpLoop();
  void searchLoop();

  PanelSim::Impl& impl_;
  int wake_[2] = {-1, -1};
  int listenFd_ = -1, udpFd_ = -1, searchFd_ = -1, searchReplyFd_ = -1;
  uint16_t tcpPort_ = 0, udpPort_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> running_{false};
  std::thread acceptThread_, udpThread_, searchThread_;
  std::mutex connMu_;
  std::list<std::unique_ptr<Conn>> conns_;
  int nextPeer_ = 1;
};

}  // namespace ovx::sim
