/*
 * Opens the loopback sockets and runs the threads that wait on them, passing what arrives to the
 * device's callbacks in loops_. start() creates the wake pipe, binds the sockets and only then
 * launches threads. Each wait also polls the pipe; stop() sets stopping_ and writes one byte that
 * nobody reads, so the pipe stays readable and wakes every waiter. Descriptors are closed after
 * all threads have been joined. connMu_ guards conns_, which the accept thread fills and stop()
 * empties.
 */
#include "sim_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace ovx::sim {

namespace {

constexpr size_t kMaxConnections = 32;
constexpr size_t kMaxDatagram = 65536;

bool parseLoopback(const std::string& text, in_addr* out) {
  if (inet_pton(AF_INET, text.c_str(), out) != 1) return false;
  return (ntohl(out->s_addr) >> 24) == 127;
}

std::string failure(const char* what, const char* address, uint16_t port) {
  // Reads errno, so it has to run before close(), which may overwrite it.
  return std::string(what) + " " + address + ":" + std::to_string(port) + ": " +
         std::strerror(errno);
}

// A bound socket (a listening one for TCP); `share` lets other simulators
// bind the same address and port.
int openSocket(int type, const char* address, uint16_t port, bool share, std::string* error) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (share) ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &sa.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    *error = failure("bind", address, port);
    ::close(fd);
    return -1;
  }
  if (type == SOCK_STREAM && ::listen(fd, 16) != 0) {
    *error = failure("listen", address, port);
    ::close(fd);
    return -1;
  }
  return fd;
}

// Asks the socket itself, since a request for port 0 leaves the choice to the system. Returns 0
// when the query fails.
uint16_t boundPort(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

// Takes the descriptor by reference and resets it to -1, so a second stop() cannot close a number
// that has since been reused.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

bool isLoopback(const sockaddr_in& a) { return (ntohl(a.sin_addr.s_addr) >> 24) == 127; }

bool sendAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would end the whole simulator.
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

void sendDatagram(int fd, const std::vector<uint8_t>& d, const sockaddr_in& to) {
  ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// One TCP client. The thread holds a raw pointer to this object, so it may be destroyed only after
// the join.
struct SimNet::Conn {
  int fd = -1;
  std::thread thread;
  std::atomic<bool> done{false};
};

SimNet::SimNet() = default;

SimNet::~SimNet() { stop(); }

// On failure the sockets opened so far stay in their members, and start() releases them through
// stop().
bool SimNet::openAll(const NetOptions& o, std::string* error) {
  const char* address = o.address.c_str();
  if (o.tcpPort >= 0) {
    listenFd_ = openSocket(SOCK_STREAM, address, static_cast<uint16_t>(o.tcpPort), false, error);
    if (listenFd_ < 0) return false;
    tcpPort_ = boundPort(listenFd_);
  }
  if (o.udpPort >= 0) {
    udpFd_ = openSocket(SOCK_DGRAM, address, static_cast<uint16_t>(o.udpPort), false, error);
    if (udpFd_ < 0) return false;
    udpPort_ = boundPort(udpFd_);
  }
  if (o.search) {
    searchFd_ = openSocket(SOCK_DGRAM, kSearchAddress, kSearchPort, true, error);
    if (searchFd_ < 0) return false;
    // Answers leave from the simulator's own address.
    searchReplyFd_ = openSocket(SOCK_DGRAM, address, 0, false, error);
    if (searchReplyFd_ < 0) return false;
  }
  return true;
}

bool SimNet::start(const NetOptions& o, NetLoops loops, std::string* error) {
  in_addr a{};
  if (!parseLoopback(o.address, &a)) {
    *error = "address must be a loopback address (127.x.x.x): " + o.address;
    return false;
  }
  if (o.tcpPort > 65535 || o.udpPort > 65535) {
    *error = "port out of range";
    return false;
  }
  if (::pipe2(wake_, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  // Cleared before any thread starts, because a flag left from an earlier stop() would make the
  // new loops end at their first wait.
  stopping_ = false;
  loops_ = std::move(loops);
  if (!openAll(o, error)) {
    // Also works on a half-open net: threads that never started are not joinable, and descriptors
    // still at -1 are skipped.
    stop();
    return false;
  }
  // Every socket is bound before any thread runs: a datagram sent once
  // start() returned is queued, never lost.
  if (listenFd_ >= 0) acceptThread_ = std::thread([this] { acceptLoop(); });
  if (udpFd_ >= 0 && loops_.udp) udpThread_ = std::thread(loops_.udp);
  if (searchFd_ >= 0) searchThread_ = std::thread([this] { searchLoop(); });
  running_ = true;
  return true;
}

void SimNet::stop() {
  // Set before the pipe is written, so that a waiter woken by the byte finds the flag already
  // true.
  stopping_ = true;
  if (wake_[1] >= 0) {
    const char c = 1;
    (void)!::write(wake_[1], &c, 1);
  }
  // The accept thread is joined before connMu_ is taken: it needs that lock itself, and once it
  // has ended no client can be added to conns_.
  for (std::thread* t : {&acceptThread_, &udpThread_, &searchThread_})
    if (t->joinable()) t->join();
  {
    // Client sockets are not shut down here, so a connection callback must notice the stop itself,
    // through waitReadable(), waitStop() or stopping(), or this join blocks.
    std::lock_guard<std::mutex> lock(connMu_);
    for (auto& c : conns_)
      if (c->thread.joinable()) c->thread.join();
    conns_.clear();
  }
  closeFd(listenFd_);
  closeFd(udpFd_);
  closeFd(searchFd_);
  closeFd(searchReplyFd_);
  closeFd(wake_[0]);
  closeFd(wake_[1]);
  tcpPort_ = udpPort_ = 0;
  running_ = false;
}

bool SimNet::waitStop(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stopping_) {
    // The remaining time is worked out again on each pass, so a poll cut short by a signal does
    // not change the total wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{wake_[0], POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
  return true;
}

int SimNet::waitReadable(int fd, int timeoutMs) {
  if (stopping_) return -1;
  pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  // An interrupted poll counts as "not yet", so even callers without a time limit must handle 0 by
  // waiting again.
  if (::poll(p, 2, timeoutMs) < 0) return errno == EINTR ? 0 : -1;
  // The pipe is checked first: a stop wins over data that is already waiting.
  if (p[1].revents) return -1;
  return p[0].revents ? 1 : 0;
}

size_t SimNet::receiveDatagram(int fd, std::vector<uint8_t>& buf, sockaddr_in* from) {
  // The buffer only grows and is reused between calls, so its size says nothing about the
  // datagram; use the returned length. No IPv4 UDP payload exceeds 65536 bytes, so none is cut.
  if (buf.size() < kMaxDatagram) buf.resize(kMaxDatagram);
  *from = sockaddr_in{};
  socklen_t len = sizeof *from;
  const ssize_t n =
      ::recvfrom(fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(from), &len);
  // Only loopback peers are served.
  if (n <= 0 || !isLoopback(*from)) return 0;
  return static_cast<size_t>(n);
}

void SimNet::acceptLoop() {
  for (;;) {
    const int ready = waitReadable(listenFd_, -1);
    if (ready < 0) return;
    if (ready == 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Replies go out at once, as a device sends them (no Nagle delay).
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard<std::mutex> lock(connMu_);
    // Ended clients are collected when the next one connects. The join is short, because done is
    // set as the last act of the thread.
    for (auto it = conns_.begin(); it != conns_.end();) {
      if ((*it)->done) {
        (*it)->thread.join();
        it = conns_.erase(it);
      } else {
        ++it;
      }
    }
    // Counts live clients after the clean-up: with 32 being served, the next one is accepted and
    // closed at once.
    if (conns_.size() >= kMaxConnections) {
      ::close(fd);
      continue;
    }
    auto c = std::make_unique<Conn>();
    c->fd = fd;
    Conn* raw = c.get();
    const int peer = nextPeer_++;
    c->thread = std::thread([this, raw, peer] {
      if (loops_.connection) loops_.connection(raw->fd, peer);
      ::shutdown(raw->fd, SHUT_RDWR);
      ::close(raw->fd);
      raw->done = true;
    });
    conns_.push_back(std::move(c));
  }
}

void SimNet::searchLoop() {
  std::vector<uint8_t> buf;
  for (;;) {
    const int ready = waitReadable(searchFd_, -1);
    if (ready < 0) return;
    if (ready == 0) continue;
    sockaddr_in from{};
    const size_t n = receiveDatagram(searchFd_, buf, &from);
    if (n == 0 || !loops_.search) continue;
    const SearchAnswer a = loops_.search(buf.data(), n);
    if (a.copies <= 0) continue;
    // The delay runs on the search thread itself, so later requests wait in the socket's queue
    // meanwhile. A stop during the delay drops the answer.
    if (a.delayMs > 0 && waitStop(a.delayMs)) return;
    for (int i = 0; i < a.copies; ++i) sendDatagram(searchReplyFd_, a.datagram, from);
    if (loops_.searchSent) loops_.searchSent(a);
  }
}

}  // namespace ovx::sim
