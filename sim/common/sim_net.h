// The loopback sockets and threads both simulators share: a TCP listener
// with one thread per client, a UDP socket, the search port
// 127.255.255.255:65535 with its reply socket, and a wake pipe, so that
// stop() ends every wait at once. What a device does with the bytes stays
// in the device's own loops (NetLoops).
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim_options.h"

namespace ovx::sim {

constexpr const char* kSearchAddress = "127.255.255.255";
constexpr uint16_t kSearchPort = 65535;

bool isLoopback(const sockaddr_in& address);
// Every byte of a stream write, retrying partial writes.
bool sendAll(int fd, const uint8_t* data, size_t size);
void sendDatagram(int fd, const std::vector<uint8_t>& datagram, const sockaddr_in& to);

struct NetOptions {
  std::string address;  // must be a loopback address
  int tcpPort = -1;     // 0 = chosen by the system, -1 = none
  int udpPort = -1;     // the same
  bool search = false;  // the search port
};

// The answer to a request on the search port: `copies` datagrams after
// `delayMs`; no copies is silence.
struct SearchAnswer {
  std::vector<uint8_t> datagram;
  int copies = 0;
  int delayMs = 0;
};

struct NetLoops {
  // Serves one TCP client until it ends (the socket is closed afterwards).
  std::function<void(int fd, int peer)> connection;
  // Serves the UDP socket until the net is stopping.
  std::function<void()> udp;
  // A datagram from a loopback sender on the search port.
  std::function<SearchAnswer(const uint8_t* data, size_t size)> search;
  // Optional: an answer has gone out.
  std::function<void(const SearchAnswer&)> searchSent;
};

// A device's net derives from this and calls stop() in its own destructor,
// so that its loops end before its members go.
class SimNet {
 public:
  SimNet();
  ~SimNet();
  SimNet(const SimNet&) = delete;
  SimNet& operator=(const SimNet&) = delete;

  bool start(const NetOptions& options, NetLoops loops, std::string* error);
  void stop();
  bool running() const { return running_; }
  bool stopping() const { return stopping_; }
  uint16_t tcpPort() const { return tcpPort_; }
  uint16_t udpPort() const { return udpPort_; }
  int udpFd() const { return udpFd_; }

  // Sleeps up to `ms`; true when the net is stopping.
  bool waitStop(int ms);
  // Waits up to `timeoutMs` (-1: no limit) for `fd`: 1 when it has
  // something (data, hang-up, error), 0 when not yet, -1 when stopping.
  int waitReadable(int fd, int timeoutMs);
  // Takes one waiting datagram into `buf`: its length, or 0 when there was
  // none or it came from outside loopback.
  size_t receiveDatagram(int fd, std::vector<uint8_t>& buf, sockaddr_in* from);

 private:
  struct Conn;
  bool openAll(const NetOptions& options, std::string* error);
  void acceptLoop();
  void searchLoop();

  NetLoops loops_;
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
