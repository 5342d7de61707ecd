// The simulator's sockets and threads: a TCP listener with one thread per
// client, a UDP link, and the search port. Every wait also watches a wake
// pipe, so stop() ends all threads at once.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <map>

#include "panel_net.h"

namespace ovx::sim {

namespace {

constexpr int kMaxConnections = 32;
constexpr size_t kMaxUdpPeers = 256;
constexpr const char* kSearchAddress = "127.255.255.255";
constexpr uint16_t kSearchPort = 65535;

bool parseLoopback(const std::string& text, in_addr* out) {
  if (inet_pton(AF_INET, text.c_str(), out) != 1) return false;
  return (ntohl(out->s_addr) >> 24) == 127;
}

bool isLoopback(const sockaddr_in& a) { return (ntohl(a.sin_addr.s_addr) >> 24) == 127; }

int openSocket(int type, in_addr addr, uint16_t port, bool share, std::string* error) {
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
  sa.sin_addr = addr;
  sa.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    *error = std::string("bind: ") + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (type == SOCK_STREAM && ::listen(fd, 16) != 0) {
    *error = std::string("listen: ") + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

uint16_t boundPort(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

bool sendAll(int fd, const Bytes& b) {
  size_t done = 0;
  while (done < b.size()) {
    const ssize_t n = ::send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

struct PanelNet::Conn {
  int fd = -1;
  std::thread thread;
  std::atomic<bool> done{false};
};

PanelNet::PanelNet(PanelSim::Impl& impl) : impl_(impl) {}

PanelNet::~PanelNet() { stop(); }

// Sleeps up to `ms`; true when the simulator is stopping.
bool PanelNet::waitStop(int ms) {
  pollfd p{wake_[0], POLLIN, 0};
  return ::poll(&p, 1, ms) > 0 || stopping_.load();
}

bool PanelNet::start(const PanelSimOptions& opts, std::string* error) {
  in_addr addr{};
  if (!parseLoopback(opts.address, &addr)) {
    *error = "address must be a loopback address (127.x.x.x): " + opts.address;
    return false;
  }
  if (opts.tcpPort > 65535 || opts.udpPort > 65535) {
    *error = "port out of range";
    return false;
  }
  if (::pipe2(wake_, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  stopping_ = false;
  bool ok = true;
  if (opts.tcpPort >= 0) {
    listenFd_ = openSocket(SOCK_STREAM, addr, static_cast<uint16_t>(opts.tcpPort), false, error);
    ok = listenFd_ >= 0;
  }
  if (ok && opts.udpPort >= 0) {
    udpFd_ = openSocket(SOCK_DGRAM, addr, static_cast<uint16_t>(opts.udpPort), false, error);
    ok = udpFd_ >= 0;
  }
  if (ok && opts.search) {
    in_addr bcast{};
    inet_pton(AF_INET, kSearchAddress, &bcast);
    searchFd_ = openSocket(SOCK_DGRAM, bcast, kSearchPort, true, error);
    searchReplyFd_ = searchFd_ >= 0 ? openSocket(SOCK_DGRAM, addr, 0, false, error) : -1;
    ok = searchReplyFd_ >= 0;
  }
  if (!ok) {
    stop();
    return false;
  }
  if (listenFd_ >= 0) {
    tcpPort_ = boundPort(listenFd_);
    acceptThread_ = std::thread([this] { acceptLoop(); });
  }
  if (udpFd_ >= 0) {
    udpPort_ = boundPort(udpFd_);
    udpThread_ = std::thread([this] { udpLoop(); });
  }
  if (searchFd_ >= 0) searchThread_ = std::thread([this] { searchLoop(); });
  running_ = true;
  return true;
}

void PanelNet::stop() {
  stopping_ = true;
  if (wake_[1] >= 0) {
    const char c = 1;
    (void)!::write(wake_[1], &c, 1);
  }
  for (std::thread* t : {&acceptThread_, &udpThread_, &searchThread_})
    if (t->joinable()) t->join();
  {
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

void PanelNet::acceptLoop() {
  while (!stopping_) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Replies go out at once, as a device sends them (no Nagle delay).
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard<std::mutex> lock(connMu_);
    for (auto it = conns_.begin(); it != conns_.end();) {
      if ((*it)->done) {
        (*it)->thread.join();
        it = conns_.erase(it);
      } else {
        ++it;
      }
    }
    if (conns_.size() >= kMaxConnections) {
      ::close(fd);
      continue;
    }
    auto c = std::make_unique<Conn>();
    c->fd = fd;
    Conn* raw = c.get();
    const int peer = nextPeer_++;
    c->thread = std::thread([this, raw, peer] { connLoop(raw, peer); });
    conns_.push_back(std::move(c));
  }
}

void PanelNet::connLoop(Conn* c, int peer) {
  LinkState ls;
  ls.link = PanelLink::Tcp;
  ls.peer = peer;
  FrameReader reader;
  std::vector<uint8_t> buf(65536);
  bool open = true;
  while (open && !stopping_) {
    pollfd p[2] = {{c->fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
    if (p[1].revents) break;
    if (!p[0].revents) continue;
    const ssize_t n = ::recv(c->fd, buf.data(), buf.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reader.feed(buf.data(), static_cast<size_t>(n));
    ParsedFrame f;
    while (open && reader.next(&f)) {
      Outgoing o;
      {
        std::lock_guard<std::mutex> lock(impl_.mu);
        o = impl_.onFrame(ls, f);
      }
      if (o.close) open = false;
      if (o.send && o.delayMs > 0 && waitStop(o.delayMs)) open = false;
      if (open && o.send && !o.stale.empty() && !sendAll(c->fd, o.stale)) open = false;
      if (open && o.send && !sendAll(c->fd, o.frame)) open = false;
    }
  }
  ::shutdown(c->fd, SHUT_RDWR);
  ::close(c->fd);
  c->done = true;
}

void PanelNet::udpLoop() {
  std::map<uint64_t, LinkState> peers;
  std::vector<uint8_t> buf(65536);
  int nextPeer = 1;
  while (!stopping_) {
    pollfd p[2] = {{udpFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
    if (p[1].revents) return;
    if (!p[0].revents) continue;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(udpFd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n <= 0 || !isLoopback(from)) continue;
    const uint64_t key = (static_cast<uint64_t>(from.sin_addr.s_addr) << 16) | from.sin_port;
    auto it = peers.find(key);
    if (it == peers.end()) {
      if (peers.size() >= kMaxUdpPeers) peers.erase(peers.begin());
      LinkState ls;
      ls.link = PanelLink::Udp;
      ls.peer = nextPeer++;
      it = peers.emplace(key, std::move(ls)).first;
    }
    ParsedFrame f;
    if (!parseDatagram(buf.data(), static_cast<size_t>(n), &f)) {
      // Not a whole frame: kept in the record, never answered.
      f = ParsedFrame{};
      f.command = n > 2 ? buf[2] : 0;
      f.crcOk = false;
      f.bytes.assign(buf.begin(), buf.begin() + n);
    }
    Outgoing o;
    {
      std::lock_guard<std::mutex> lock(impl_.mu);
      o = impl_.onFrame(it->second, f);
    }
    if (o.close) {
      // A datagram link has nothing to close: the peer's state is dropped.
      peers.erase(it);
      continue;
    }
    if (!o.send) continue;
    if (o.delayMs > 0 && waitStop(o.delayMs)) return;
    if (!o.stale.empty())
      ::sendto(udpFd_, o.stale.data(), o.stale.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    ::sendto(udpFd_, o.frame.data(), o.frame.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
  }
}

void PanelNet::searchLoop() {
  std::vector<uint8_t> buf(65536);
  while (!stopping_) {
    pollfd p[2] = {{searchFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
    if (p[1].revents) return;
    if (!p[0].revents) continue;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(searchFd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    // Answers go back to loopback requesters only.
    if (n <= 0 || !isLoopback(from)) continue;
    ParsedFrame f;
    if (!parseDatagram(buf.data(), static_cast<size_t>(n), &f)) continue;
    Bytes reply;
    bool answer = false;
    int delay = 0, repeats = 1;
    {
      std::lock_guard<std::mutex> lock(impl_.mu);
      answer = impl_.onSearch(f, &reply, &repeats);
      delay = impl_.delayMs;
    }
    if (!answer) continue;
    if (delay > 0 && waitStop(delay)) return;
    for (int i = 0; i < repeats; ++i)
      ::sendto(searchReplyFd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    std::lock_guard<std::mutex> lock(impl_.mu);
    impl_.recordSearchReply(reply, repeats);
  }
}

}  // namespace ovx::sim
