/*
 * Runs a TCP or UDP peer on a background thread that answers requests with the sends its handler
 * returns. The constructor opens the socket and starts the thread; the thread ends when the stop
 * flag is set or the life time runs out, and the destructor joins it. Requests are stored under a
 * mutex before the handler runs, and waiting tests are woken through a condition variable.
 */
#include "support/scripted_peer.h"

#include <algorithm>

namespace ovx::test {

namespace {

// How often the serving thread looks at its stop flag and life time.
constexpr int kSliceMs = 20;

}  // namespace

ScriptedPeer::ScriptedPeer(Kind kind, Handler handler, Cutter cutter, int lifeMs)
    : kind_(kind), handler_(std::move(handler)), cutter_(std::move(cutter)), lifeMs_(lifeMs),
      start_(std::chrono::steady_clock::now()) {
  if (kind == Kind::Tcp)
    tcp_ = std::make_unique<TcpPeer>();
  else
    udp_ = std::make_unique<UdpPeer>();
  // Without a port there is nothing to serve, so no thread starts and the destructor has none to
  // join.
  if (port() == 0) return;
  thread_ = std::thread([this] { kind_ == Kind::Tcp ? serveTcp() : serveUdp(); });
}

ScriptedPeer::~ScriptedPeer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

uint16_t ScriptedPeer::port() const { return tcp_ ? tcp_->port() : udp_->port(); }

bool ScriptedPeer::alive() const {
  const auto age = std::chrono::steady_clock::now() - start_;
  return !stop_ && age < std::chrono::milliseconds(lifeMs_);
}

bool ScriptedPeer::pause(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (!alive()) return false;
    // Short sleeps let a stop request cut a long delay short.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 5)));
  }
  return alive();
}

void ScriptedPeer::record(const Bytes& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(request);
  changed_.notify_all();
}

std::vector<Bytes> ScriptedPeer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t ScriptedPeer::requestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

bool ScriptedPeer::waitForRequests(size_t n, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return requests_.size() >= n; });
}

void ScriptedPeer::serveTcp() {
  while (!tcp_->connected() && alive()) tcp_->accept(kSliceMs);
  Bytes stream;
  Bytes request;
  size_t index = 0;
  while (tcp_->connected() && alive() && tcp_->receiveSome(stream, kSliceMs)) {
    // One read can bring several requests or part of one. Complete ones are cut off here and the
    // rest stays in stream for the next read, so a cutter that returns true must also remove
    // bytes.
    while (cutter_(stream, request)) {
      record(request);
      for (const PeerSend& s : handler_(request, index)) {
        if (s.delayMs > 0 && !pause(s.delayMs)) break;
        tcp_->send(s.bytes);
      }
      ++index;
    }
  }
  tcp_->closeConnection();
}

void ScriptedPeer::serveUdp() {
  size_t index = 0;
  while (alive()) {
    const Bytes request = udp_->receive(kSliceMs);
    // A timeout and an empty datagram look alike here, so neither is recorded or advances index.
    if (request.empty()) continue;
    record(request);
    for (const PeerSend& s : handler_(request, index)) {
      if (s.delayMs > 0 && !pause(s.delayMs)) break;
      udp_->reply(s.bytes);
    }
    ++index;
  }
}

}  // namespace ovx::test
