// The panel on the simulator sockets: a TCP client's frames in a stream, a
// UDP peer's frames one per datagram, and the search port.
#include "panel_net.h"

#include <sys/socket.h>

#include <cerrno>
#include <map>

namespace ovx::sim {

namespace {

constexpr size_t kMaxUdpPeers = 256;

bool sendBytes(int fd, const Bytes& b) { return sendAll(fd, b.data(), b.size()); }

}  // namespace

PanelNet::PanelNet(PanelSim::Impl& impl) : impl_(impl) {}

// The loops use this object: they end before it goes.
PanelNet::~PanelNet() { stop(); }

bool PanelNet::start(const PanelSimOptions& opts, std::string* error) {
  NetLoops loops;
  loops.connection = [this](int fd, int peer) { connLoop(fd, peer); };
  loops.udp = [this] { udpLoop(); };
  loops.search = [this](const uint8_t* data, size_t size) { return searchAnswer(data, size); };
  loops.searchSent = [this](const SearchAnswer& a) {
    std::lock_guard<std::mutex> lock(impl_.mu);
    impl_.recordSearchReply(a.datagram, a.copies);
  };
  return SimNet::start(linkOptions<NetOptions>(opts), std::move(loops), error);
}

void PanelNet::connLoop(int fd, int peer) {
  LinkState ls;
  ls.link = PanelLink::Tcp;
  ls.peer = peer;
  FrameReader reader;
  std::vector<uint8_t> buf(65536);
  bool open = true;
  while (open) {
    const int ready = waitReadable(fd, -1);
    if (ready < 0) break;
    if (ready == 0) continue;
    const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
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
      if (open && o.send && !o.stale.empty() && !sendBytes(fd, o.stale)) open = false;
      if (open && o.send && !sendBytes(fd, o.frame)) open = false;
    }
  }
}

void PanelNet::udpLoop() {
  std::map<uint64_t, LinkState> peers;
  std::vector<uint8_t> buf;
  int nextPeer = 1;
  for (;;) {
    const int ready = waitReadable(udpFd(), -1);
    if (ready < 0) return;
    if (ready == 0) continue;
    sockaddr_in from{};
    const size_t n = receiveDatagram(udpFd(), buf, &from);
    if (n == 0) continue;
    const uint64_t key = (static_cast<uint64_t>(from.sin_addr.s_addr) << 16) | from.sin_port;
    auto it = peers.find(key);
    if (it == peers.end()) {
      if (peers.size() >= kMaxUdpPeers) peers.erase(peers.begin());
      LinkState ls;
      ls.link = PanelLink::Udp;
      ls.peer = nextPeer++;
      it = peers.emplace(key, std::move(ls)).first;
    }
    bool drop = false;
    udpFrame(it->second, buf, n, &drop, from);
    if (stopping()) return;
    // A datagram link has nothing to close: the peer's state is dropped.
    if (drop) peers.erase(it);
  }
}

// One datagram of a UDP peer; `*drop` when the peer's state is to go.
void PanelNet::udpFrame(LinkState& ls, const std::vector<uint8_t>& buf, size_t n, bool* drop,
                        const sockaddr_in& from) {
  ParsedFrame f;
  if (!parseDatagram(buf.data(), n, &f)) {
    // Not a whole frame: kept in the record, never answered.
    f = ParsedFrame{};
    f.command = n > 2 ? buf[2] : 0;
    f.crcOk = false;
    f.bytes.assign(buf.begin(), buf.begin() + static_cast<long>(n));
  }
  Outgoing o;
  {
    std::lock_guard<std::mutex> lock(impl_.mu);
    o = impl_.onFrame(ls, f);
  }
  *drop = o.close;
  if (o.close || !o.send) return;
  if (o.delayMs > 0 && waitStop(o.delayMs)) return;
  if (!o.stale.empty()) sendDatagram(udpFd(), o.stale, from);
  sendDatagram(udpFd(), o.frame, from);
}

SearchAnswer PanelNet::searchAnswer(const uint8_t* data, size_t size) {
  SearchAnswer a;
  ParsedFrame f;
  if (!parseDatagram(data, size, &f)) return a;
  std::lock_guard<std::mutex> lock(impl_.mu);
  int repeats = 1;
  if (!impl_.onSearch(f, &a.datagram, &repeats)) return a;
  a.copies = repeats;
  a.delayMs = impl_.delayMs;
  return a;
}

}  // namespace ovx::sim
