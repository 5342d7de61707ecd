// The terminal on the simulator sockets: envelopes on TCP, bare packets on
// UDP, the search request, and the events queued for each link.
#include "terminal_net.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

namespace ovx::sim {

using namespace term;

namespace {

// Bounds the length word an envelope may announce; serveStream() closes the link on a larger one.
constexpr size_t kMaxPacket = 1u << 20;
constexpr int kPollMs = 20;           // how soon queued events go out
constexpr int kUdpLinkBase = 100000;  // UDP peers' link numbers, apart from TCP's
// udpLoop() keeps a peer's entry until the loop ends, so this also bounds its two maps.
constexpr size_t kMaxUdpPeers = 256;

// Sends every byte of `iov` (advanced in place), retrying partial writes.
bool sendAllv(int fd, iovec* iov, size_t count) {
  while (count > 0) {
    msghdr m{};
    m.msg_iov = iov;
    m.msg_iovlen = count;
    ssize_t w = ::sendmsg(fd, &m, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    // A result of zero counts as failure too, so the loop cannot spin without progress.
    if (w <= 0) return false;
    // Drops the entries that went out whole, then moves into the one that was cut. With entries of
    // 16 and 1000 bytes and w = 500, the first is dropped, w becomes 484, and the second goes on
    // from byte 484 with 516 left.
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
  // Each packet takes at most two entries, hence kBatch * 2. The entries point into `heads`, so a
  // batch must be sent in full before the next one reuses that area.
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
        // The header is copied right behind the envelope, so one entry covers both and only the
        // block itself needs a second.
        std::memcpy(head + kEnvelopeSize, p.header, kHeaderSize);
        iov[n++] = {head, kEnvelopeSize + kHeaderSize};
        if (p.length) iov[n++] = {const_cast<uint8_t*>(p.source->data() + p.offset), p.length};
      } else {
        iov[n++] = {head, kEnvelopeSize};
        if (!p.bytes.empty()) iov[n++] = {const_cast<uint8_t*>(p.bytes.data()), p.bytes.size()};
      }
    }
    if (!sendAllv(fd, iov, n)) return false;
    // k is below kBatch only in the last batch.
    at += k;
  }
  return true;
}

// splitmix64: a small generator whose sequence depends on the seed alone.
uint64_t nextRandom(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint16_t commandOf(const TermPacketOut& p) {
  if (p.isSlice()) return getU16(p.header);
  return p.bytes.size() >= kHeaderSize ? getU16(p.bytes.data()) : 0;
}

// A whole packet (not a block slice) whose reply id is `id`.
bool carriesReplyId(const TermPacketOut& p, uint16_t id) {
  return !p.isSlice() && p.bytes.size() >= kHeaderSize && getU16(&p.bytes[6]) == id;
}

}  // namespace

void TerminalNetFaults::setReplyOneBehind(bool on) {
  std::lock_guard<std::mutex> lock(mu_);
  oneBehind_ = on;
}

void TerminalNetFaults::setStreamDrops(int percent, uint32_t seed) {
  std::lock_guard<std::mutex> lock(mu_);
  dropPercent_ = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  state_ = seed;
  dropped_ = 0;
}

int TerminalNetFaults::droppedDatagrams() const {
  std::lock_guard<std::mutex> lock(mu_);
  return dropped_;
}

void TerminalNetFaults::apply(uint16_t requestId, bool datagrams,
                              std::vector<TermPacketOut>& packets) {
  std::lock_guard<std::mutex> lock(mu_);
  if (oneBehind_) {
    for (auto& p : packets) {
      if (!carriesReplyId(p, requestId) || commandOf(p) == kCmdData ||
          commandOf(p) == kCmdRegEvent)
        continue;
      setReplyId(p.bytes, static_cast<uint16_t>(requestId - 1));
      break;  // the reply alone
    }
  }
  if (!datagrams || dropPercent_ <= 0) return;
  // A reply alone (data that came inline included) is never dropped.
  bool stream = false;
  for (const auto& p : packets) stream = stream || commandOf(p) == kCmdData;
  if (!stream || packets.size() < 2) return;
  std::vector<TermPacketOut> kept;
  kept.reserve(packets.size());
  for (auto& p : packets) {
    if (nextRandom(state_) % 100 < static_cast<uint64_t>(dropPercent_))
      ++dropped_;
    else
      kept.push_back(std::move(p));
  }
  packets = std::move(kept);
}

TerminalNet::TerminalNet(TerminalSim::Impl& impl, TerminalNetFaults& faults)
    : impl_(impl), faults_(faults) {}

// The loops use this object: they end before it goes.
TerminalNet::~TerminalNet() {
  stop();
}

// `address_` is set before the loops start, because searchAnswer() reads it from one of them.
bool TerminalNet::start(const TerminalSimOptions& opts, std::string* error) {
  address_ = opts.address;
  NetLoops loops;
  loops.connection = [this](int fd, int peer) { connLoop(fd, peer); };
  loops.udp = [this] { udpLoop(); };
  loops.search = [this](const uint8_t* data, size_t size) { return searchAnswer(data, size); };
  return SimNet::start(linkOptions<NetOptions>(opts), std::move(loops), error);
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
    if (n >= kHeaderSize) faults_.apply(getU16(&buf[kEnvelopeSize + 6]), false, out.packets);
    buf.erase(buf.begin(), buf.begin() + static_cast<long>(kEnvelopeSize + n));
    if (out.delayMs > 0 && !out.packets.empty() && waitStop(out.delayMs)) return false;
    if (!sendPackets(fd, out.packets)) return false;
    if (out.closeAfter >= 0) return false;
  }
}

void TerminalNet::connLoop(int fd, int peer) {
  std::vector<uint8_t> buf;
  std::vector<uint8_t> chunk(65536);
  bool open = true;
  while (open) {
    // Zero means nothing arrived within the poll time; the pass then goes straight to the queued
    // events, so an idle client still gets them.
    const int ready = waitReadable(fd, kPollMs);
    if (ready < 0) break;
    if (ready > 0) {
      const ssize_t r = ::recv(fd, chunk.data(), chunk.size(), 0);
      if (r <= 0) break;
      buf.insert(buf.end(), chunk.begin(), chunk.begin() + r);
      if (buf.size() > kMaxPacket + kEnvelopeSize) break;
      open = serveStream(fd, peer, buf);
    }
    std::vector<Bytes> events;
    {
      std::lock_guard<std::mutex> lock(impl_.mu);
      events = impl_.takeEvents(peer, TerminalLink::Tcp);
    }
    for (const auto& e : events) {
      const Bytes env = envelope(e);
      if (!sendAll(fd, env.data(), env.size())) open = false;
    }
  }
  // Every way out of the loop leads here, so the link's state is dropped however the connection
  // ended.
  std::lock_guard<std::mutex> lock(impl_.mu);
  impl_.dropLink(peer);
}

void TerminalNet::udpLoop() {
  const int fd = udpFd();
  std::vector<uint8_t> buf;
  std::map<std::pair<uint32_t, uint16_t>, int> peers;
  std::map<int, sockaddr_in> addrs;
  int nextPeer = 1;
  for (;;) {
    const int ready = waitReadable(fd, kPollMs);
    if (ready < 0) return;
    sockaddr_in from{};
    const size_t n = ready > 0 ? receiveDatagram(fd, buf, &from) : 0;
    if (n > 0) {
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
        out = impl_.handle(it->second, TerminalLink::Udp, buf.data(), n);
      }
      if (n >= kHeaderSize) faults_.apply(getU16(&buf[6]), true, out.packets);
      if (out.delayMs > 0 && !out.packets.empty() && waitStop(out.delayMs)) return;
      for (const auto& out1 : out.packets) sendDatagram(fd, out1.whole(), from);
    }
    for (const auto& a : addrs) {
      std::vector<Bytes> events;
      {
        std::lock_guard<std::mutex> lock(impl_.mu);
        events = impl_.takeEvents(a.first, TerminalLink::Udp);
      }
      for (const auto& e : events) sendDatagram(fd, e, a.second);
    }
  }
}

// Every request is recorded; only the one-byte request 0x58 is answered.
SearchAnswer TerminalNet::searchAnswer(const uint8_t* data, size_t n) {
  // Returned as it stands when the request is not one to answer.
  SearchAnswer a;
  std::lock_guard<std::mutex> lock(impl_.mu);
  if (impl_.recording) {
    TerminalPacket pk;
    pk.link = TerminalLink::Search;
    pk.bytes.assign(data, data + n);
    pk.data = pk.bytes;
    impl_.received.push_back(std::move(pk));
    while (impl_.received.size() > 20000) impl_.received.pop_front();
  }
  // Wakes waitForPackets(), which checks its count again, so a wake with nothing recorded does no
  // harm.
  impl_.framesCv.notify_all();
  if (n != 1 || data[0] != 0x58) return a;
  const std::string text = impl_.searchAnswerText(tcpPort(), udpPort(), address_);
  a.datagram.assign(text.begin(), text.end());
  a.copies = 1;
  // The delay is handed to the caller instead of being waited for here, where the mutex is held.
  a.delayMs = impl_.delayMs;
  return a;
}

}  // namespace ovx::sim
