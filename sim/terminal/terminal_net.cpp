#include "terminal_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace ovx::sim {

using namespace term;

namespace {

constexpr uint16_t kSearchPort = 65535;
constexpr size_t kMaxConnections = 32;
constexpr size_t kMaxPacket = 1u << 20;
constexpr int kPollMs = 20;           // how soon queued events go out
constexpr int kUdpLinkBase = 100000;  // UDP peers' link numbers, apart from TCP's
constexpr size_t kMaxUdpPeers = 256;

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool isLoopback(const sockaddr_in& a) {
  return (ntohl(a.sin_addr.s_addr) >> 24) == 127;
}

int bindUdp(const char* address, uint16_t port, bool share, std::string* error) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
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
    *error = std::string("bind ") + address + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

uint16_t localPort(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

bool sendAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Sends every byte of `iov` (advanced in place), retrying partial writes.
bool sendAllv(int fd, iovec* iov, size_t count) {
  while (count > 0) {
    msghdr m{};
    m.msg_iov = iov;
    m.msg_iovlen = count;
    ssize_t w = ::sendmsg(fd, &m, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    while (count > 0 && static_cast<size_t>(w) >= iov->iov_len) {
      w -= static_cast<ssize_t>(iov->iov_len);
      ++iov;
      --count;
    }
    if (count > 0) {
      iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + w;
      iov->iov_len -= static_cast<size_t>(w);
    }
  }
  return true;
}

// Sends packets in envelopes, several per system call; data blocks go
// straight from their data set, header and envelope from a small area.
bool sendPackets(int fd, const std::vector<TermPacketOut>& packets) {
  constexpr size_t kBatch = 32;
  uint8_t heads[kBatch][kEnvelopeSize + kHeaderSize];
  iovec iov[kBatch * 2];
  for (size_t at = 0; at < packets.size();) {
    size_t n = 0, k = 0;
    for (; k < kBatch && at + k < packets.size(); ++k) {
      const TermPacketOut& p = packets[at + k];
      uint8_t* head = heads[k];
      std::memcpy(head, kEnvelopeMagic, 4);
      putU32(head + 4, static_cast<uint32_t>(p.size()));
      if (p.isSlice()) {
        std::memcpy(head + kEnvelopeSize, p.header, kHeaderSize);
        iov[n++] = {head, kEnvelopeSize + kHeaderSize};
        if (p.length) iov[n++] = {const_cast<uint8_t*>(p.source->data() + p.offset), p.length};
      } else {
        iov[n++] = {head, kEnvelopeSize};
        if (!p.bytes.empty()) iov[n++] = {const_cast<uint8_t*>(p.bytes.data()), p.bytes.size()};
      }
    }
    if (!sendAllv(fd, iov, n)) return false;
    at += k;
  }
  return true;
}

}  // namespace

struct TerminalNet::Conn {
  int fd = -1;
  std::thread thread;
  std::atomic<bool> done{false};
};

TerminalNet::TerminalNet(TerminalSim::Impl& impl) : impl_(impl) {}

TerminalNet::~TerminalNet() {
  stop();
}

bool TerminalNet::start(const TerminalSimOptions& opts, std::string* error) {
  in_addr a{};
  if (::inet_pton(AF_INET, opts.address.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127) {
    *error = "the terminal simulator binds loopback addresses only: " + opts.address;
    return false;
  }
  if (opts.tcpPort > 65535 || opts.udpPort > 65535) {
    *error = "port out of range";
    return false;
  }
  address_ = opts.address;
  stopping_ = false;
  if (::pipe2(wake_, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  auto fail = [&] {
    stop();
    return false;
  };
  if (opts.tcpPort >= 0) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(opts.tcpPort));
    sa.sin_addr = a;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listenFd_, 16) != 0) {
      *error = std::string("tcp: ") + std::strerror(errno);
      return fail();
    }
    tcpPort_ = localPort(listenFd_);
  }
  if (opts.udpPort >= 0) {
    udpFd_ = bindUdp(opts.address.c_str(), static_cast<uint16_t>(opts.udpPort), false, error);
    if (udpFd_ < 0) return fail();
    udpPort_ = localPort(udpFd_);
  }
  if (opts.search) {
    searchFd_ = bindUdp("127.255.255.255", kSearchPort, true, error);
    if (searchFd_ < 0) return fail();
    searchReplyFd_ = bindUdp(opts.address.c_str(), 0, false, error);
    if (searchReplyFd_ < 0) return fail();
  }
  if (listenFd_ >= 0) acceptThread_ = std::thread([this] { acceptLoop(); });
  if (udpFd_ >= 0) udpThread_ = std::thread([this] { udpLoop(); });
  if (searchFd_ >= 0) searchThread_ = std::thread([this] { searchLoop(); });
  running_ = true;
  return true;
}

void TerminalNet::stop() {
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

// Sleeps `ms`; true when the simulator is stopping.
bool TerminalNet::waitStop(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stopping_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{wake_[0], POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
  return true;
}

void TerminalNet::acceptLoop() {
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

// Handles every whole envelope in `buf`; false when the link must close.
bool TerminalNet::serveStream(int fd, int peer, std::vector<uint8_t>& buf) {
  for (;;) {
    if (buf.size() < kEnvelopeSize) return true;
    if (std::memcmp(buf.data(), kEnvelopeMagic, 4) != 0) {
      // Bytes outside an envelope are skipped up to the next magic.
      size_t at = 1;
      while (at + 4 <= buf.size() && std::memcmp(&buf[at], kEnvelopeMagic, 4) != 0) ++at;
      buf.erase(buf.begin(), buf.begin() + static_cast<long>(std::min(at, buf.size())));
      continue;
    }
    const uint32_t n = getU32(&buf[4]);
    if (n > kMaxPacket) return false;
    if (buf.size() < kEnvelopeSize + n) return true;
    TermOut out;
    {
      std::lock_guard<std::mutex> lock(impl_.mu);
      out = impl_.handle(peer, TerminalLink::Tcp, &buf[kEnvelopeSize], n);
    }
    buf.erase(buf.begin(), buf.begin() + static_cast<long>(kEnvelopeSize + n));
    if (out.delayMs > 0 && !out.packets.empty() && waitStop(out.delayMs)) return false;
    if (!sendPackets(fd, out.packets)) return false;
    if (out.closeAfter >= 0) return false;
  }
}

void TerminalNet::connLoop(Conn* c, int peer) {
  std::vector<uint8_t> buf;
  std::vector<uint8_t> chunk(65536);
  bool open = true;
  while (open && !stopping_) {
    pollfd p[2] = {{c->fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, kPollMs) < 0 && errno != EINTR) break;
    if (p[1].revents) break;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t r = ::recv(c->fd, chunk.data(), chunk.size(), 0);
      if (r <= 0) break;
      buf.insert(buf.end(), chunk.begin(), chunk.begin() + r);
      if (buf.size() > kMaxPacket + kEnvelopeSize) break;
      open = serveStream(c->fd, peer, buf);
    }
    std::vector<Bytes> events;
    {
      std::lock_guard<std::mutex> lock(impl_.mu);
      events = impl_.takeEvents(peer, TerminalLink::Tcp);
    }
    for (const auto& e : events) {
      const Bytes env = envelope(e);
      if (!sendAll(c->fd, env.data(), env.size())) open = false;
    }
  }
  {
    std::lock_guard<std::mutex> lock(impl_.mu);
    impl_.dropLink(peer);
  }
  ::shutdown(c->fd, SHUT_RDWR);
  ::close(c->fd);
  c->done = true;
}

void TerminalNet::udpLoop() {
  std::vector<uint8_t> buf(65536);
  std::map<std::pair<uint32_t, uint16_t>, int> peers;
  std::map<int, sockaddr_in> addrs;
  int nextPeer = 1;
  while (!stopping_) {
    pollfd p[2] = {{udpFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, kPollMs) < 0 && errno != EINTR) return;
    if (p[1].revents) return;
    if (p[0].revents & POLLIN) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n =
          ::recvfrom(udpFd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n > 0 && isLoopback(from)) {
        const auto key = std::make_pair(from.sin_addr.s_addr, from.sin_port);
        auto it = peers.find(key);
        if (it == peers.end() && peers.size() >= kMaxUdpPeers)
          continue;  // bounded: later peers ignored
        if (it == peers.end()) {
          it = peers.emplace(key, kUdpLinkBase + nextPeer++).first;
          addrs[it->second] = from;
        }
        TermOut out;
        {
          std::lock_guard<std::mutex> lock(impl_.mu);
          out = impl_.handle(it->second, TerminalLink::Udp, buf.data(), static_cast<size_t>(n));
        }
        if (out.delayMs > 0 && !out.packets.empty() && waitStop(out.delayMs)) return;
        for (const auto& out1 : out.packets) {
          const Bytes pk = out1.whole();
          ::sendto(udpFd_, pk.data(), pk.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                   sizeof from);
        }
      }
    }
    for (const auto& a : addrs) {
      std::vector<Bytes> events;
      {
        std::lock_guard<std::mutex> lock(impl_.mu);
        events = impl_.takeEvents(a.first, TerminalLink::Udp);
      }
      for (const auto& e : events)
        ::sendto(udpFd_, e.data(), e.size(), 0, reinterpret_cast<const sockaddr*>(&a.second),
                 sizeof a.second);
    }
  }
}

void TerminalNet::searchLoop() {
  std::vector<uint8_t> buf(2048);
  while (!stopping_) {
    pollfd p[2] = {{searchFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
    if (p[1].revents) return;
    if (!p[0].revents) continue;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n =
        ::recvfrom(searchFd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    // Answers go back to loopback requesters only.
    if (n <= 0 || !isLoopback(from)) continue;
    std::string answer;
    int delay = 0;
    {
      std::lock_guard<std::mutex> lock(impl_.mu);
      const Bytes req(buf.begin(), buf.begin() + n);
      if (impl_.recording) {
        TerminalPacket pk;
        pk.link = TerminalLink::Search;
        pk.bytes = req;
        pk.data = req;
        impl_.received.push_back(std::move(pk));
        while (impl_.received.size() > 20000) impl_.received.pop_front();
      }
      impl_.framesCv.notify_all();
      if (n != 1 || buf[0] != 0x58) continue;
      answer = impl_.searchAnswerText(tcpPort_, udpPort_, address_);
      delay = impl_.delayMs;
    }
    if (delay > 0 && waitStop(delay)) return;
    ::sendto(searchReplyFd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from),
             sizeof from);
  }
}

}  // namespace ovx::sim
