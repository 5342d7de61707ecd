// Sockets and threads of the terminal simulator: a TCP listener with one
// thread per connection, a UDP socket, the search responder.
#pragma once

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "terminal_state.h"

namespace ovx::sim {

class TerminalNet {
 public:
  explicit TerminalNet(TerminalSim::Impl& impl);
  ~TerminalNet();
  bool start(const TerminalSimOptions& opts, std::string* error);
  void stop();
  bool running() const { return running_; }
  uint16_t tcpPort() const { return tcpPort_; }
  uint16_t udpPort() const { return udpPort_; }

 private:
  struct Conn;
  bool waitStop(int ms);
  void acceptLoop();
  void connLoop(Conn* c, int peer);
  bool serveStream(int fd, int peer, std::vector<uint8_t>& buf);
  void udpLoop();
  void searchLoop();

  TerminalSim::Impl& impl_;
  std::string address_;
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
