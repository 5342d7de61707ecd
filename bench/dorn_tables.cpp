// Reading a 100,000-row, five-field user table from the panel simulator
// over loopback, LZO-compressed and plain, with the library's default pause
// after each send (50 ms) and with "senddelay=0", side by side with the
// protocol's own floor for the same read: a raw loopback client and server
// exchanging the same number of requests and replies of the same sizes (as
// the simulator recorded them for that read), plus LZO-decompressing the
// compressed answer. The no-pause reads report their ratio to that floor
// (counter vs_floor: the median over reads of the read's time over the time
// of a floor run right after it). Decoding alone (answer bytes
// to text) is measured too, to show where the end-to-end time goes.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dorn/dorn_answer.h"
#include "dorn/tbuffer.h"
#include "ovx/dorn.h"
#include "ovx/dorn_data.h"
#include "runtime/lib_profile.h"
#include "runtime/lzo_buffer.h"
#include "bench/panel_replay.h"
#include "sim/panel/panel_sim.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kRows = 100000;
constexpr int kTextCapacity = 16 << 20;
// Each field has a number and a type letter, i for integer or s for text. The simulator and
// decodeAnswer both use this string, and answerBytes must encode its fields to match.
const char kTables[] = "user=1,CardNo=i1,Pin=i2,Password=s3,Name=s4,StartTime=i5\n";

struct Row {
  uint32_t card, pin, start;
  std::string password, name;
};

// A pure function of i, so the simulator's table and the hand-built answer get identical rows
// without storing them. Row 3 is card 1000021, pin 3, start 20150104, "pw3", "User 3".
Row rowAt(int i) {
  return Row{1000000u + static_cast<uint32_t>(i) * 7u, static_cast<uint32_t>(i),
             20150101u + static_cast<uint32_t>(i % 365), "pw" + std::to_string(i % 1000),
             "User " + std::to_string(i)};
}

// A length byte followed by that many value bytes, lowest first, using as few as possible: 300
// (0x012C) becomes 2, 0x2C, 0x01. Zero still takes one value byte.
void putInt(Bytes& b, uint32_t v) {
  const int n = v > 0xFFFFFF ? 4 : (v & 0xFF0000) ? 3 : (v & 0xFF00) ? 2 : 1;
  b.push_back(static_cast<uint8_t>(n));
  for (int k = 0; k < n; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// The length must fit one byte, so s may have at most 255 characters; the longest here, "User
// 99999", has 10.
void putText(Bytes& b, const std::string& s) {
  b.push_back(static_cast<uint8_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

// The answer the panel sends for "*": table, fields, then the records.
Bytes answerBytes() {
  // Table number 1, a count of 5 fields, then the field numbers 1 to 5. The records below must
  // follow this field order.
  Bytes b{1, 5, 1, 2, 3, 4, 5};
  for (int i = 0; i < kRows; ++i) {
    const Row r = rowAt(i);
    putInt(b, r.card);
    putInt(b, r.pin);
    putText(b, r.password);
    putText(b, r.name);
    putInt(b, r.start);
  }
  return b;
}

// One request and its reply, as whole frames on the wire.
struct ExchangeSize {
  size_t request = 0, reply = 0;
};

struct World {
  ovx::sim::PanelSim sim;
  void* handle = nullptr;         // default pause after each send
  void* handleNoDelay = nullptr;  // senddelay=0
  Bytes answer, packed;
  std::vector<ExchangeSize> exchangesCompressed, exchangesPlain;
  // Peers replaying the simulator's replies, and connections to them
  // (senddelay=0), for the compressed and the plain read.
  bench::PanelReplay replayCompressed, replayPlain;
  void* replayHandleCompressed = nullptr;
  void* replayHandlePlain = nullptr;
  std::vector<char> text = std::vector<char>(kTextCapacity);

  World() {
    std::string error;
    if (!sim.setTableStruct(kTables, &error)) std::abort();
    for (int i = 0; i < kRows; ++i) {
      const Row r = rowAt(i);
      const std::string line = "CardNo=" + std::to_string(r.card) + "\tPin=" + std::to_string(r.pin) +
                               "\tPassword=" + r.password + "\tName=" + r.name +
                               "\tStartTime=" + std::to_string(r.start);
      if (!sim.addRow("user", line, &error)) std::abort();
    }
    ovx::sim::PanelSimOptions o;
    if (!sim.start(o, &error)) std::abort();
    const std::string conn = "protocol=TCP,address=127.0.0.1,port=" + std::to_string(sim.tcpPort());
    handle = DornSDKConnect(conn.c_str());
    sim.clearFrames();
    handleNoDelay = DornSDKConnect((conn + ",senddelay=0").c_str());
    if (handle == nullptr || handleNoDelay == nullptr) std::abort();
    replayCompressed.learn(sim.frames(), sim.replies());
    replayPlain.learn(sim.frames(), sim.replies());
    sim.setRecording(false);
    exchangesCompressed = recordExchanges(true, &replayCompressed);
    exchangesPlain = recordExchanges(false, &replayPlain);

    answer = answerBytes();
    packed.resize(ovx::lzoWorstCase(answer.size()));
    size_t n = 0;
    if (ovx::lzoCompress(answer.data(), answer.size(), packed.data(), packed.size(), &n) != 0)
      std::abort();
    packed.resize(n);
  }
  ~World() {
    DornSDKDisconnect(handle);
    DornSDKDisconnect(handleNoDelay);
    DornSDKDisconnect(replayHandleCompressed);
    DornSDKDisconnect(replayHandlePlain);
    sim.stop();
  }

  // The connection to a replaying peer, opened at its first use (a peer
  // closes a link that stays silent too long).
  void* replayHandle(bool compressed) {
    void*& h = compressed ? replayHandleCompressed : replayHandlePlain;
    if (h == nullptr) {
      bench::PanelReplay& peer = compressed ? replayCompressed : replayPlain;
      const std::string connection = "protocol=TCP,address=127.0.0.1,senddelay=0,port=" + std::to_string(peer.start());
      h = DornSDKConnect(connection.c_str());
      if (h == nullptr) std::abort();
    }
    return h;
  }

  // The frames of one whole read (request, announcement, chunks, free), in
  // order, as the simulator received and sent them.
  std::vector<ExchangeSize> recordExchanges(bool compressed, bench::PanelReplay* replay) {
    sim.setCompressThreshold(compressed ? 4096 : SIZE_MAX);
    sim.clearFrames();
    sim.setRecording(true);
    const int n = DornSDKGetDeviceData(handleNoDelay, text.data(), kTextCapacity, "user", "*", "", "");
    sim.setRecording(false);
    const auto in = sim.frames();
    const auto out = sim.replies();
    if (n != kRows || in.size() != out.size()) std::abort();
    replay->learn(in, out);
    std::vector<ExchangeSize> x(in.size());
    for (size_t i = 0; i < in.size(); ++i) x[i] = {in[i].bytes.size(), out[i].bytes.size()};
    sim.clearFrames();
    return x;
  }
};

World& world() {
  // Built on first use and shared by all benchmarks, so the rows are loaded and the connection
  // opened once per process.
  static World w;
  return w;
}

// Sends `bytes` from a peer thread through a loopback TCP socket and reads
// them all.
void rawTransfer(const Bytes& bytes) {
  const int ls = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // Binding to port 0 lets the system pick a free port, and getsockname writes it back into `a`
  // for the connect below. Listening already here means connect can succeed before the peer thread
  // reaches accept.
  if (bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(ls, 1) != 0 ||
      getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    std::abort();
  std::thread peer([&] {
    const int s = accept(ls, nullptr, nullptr);
    // send may take only part of the data, so the loop continues from the offset reached; the
    // receiving loop does the same.
    for (size_t off = 0; off < bytes.size();) {
      const ssize_t k = send(s, bytes.data() + off, bytes.size() - off, 0);
      if (k <= 0) break;
      off += static_cast<size_t>(k);
    }
    close(s);
  });
  const int c = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
  std::vector<uint8_t> in(bytes.size());
  for (size_t off = 0; off < in.size();) {
    const ssize_t k = recv(c, in.data() + off, in.size() - off, 0);
    if (k <= 0) break;
    off += static_cast<size_t>(k);
  }
  close(c);
  // The thread uses `bytes` and `ls` by reference, so it must end before the listener is closed
  // and the function returns.
  peer.join();
  close(ls);
  benchmark::DoNotOptimize(in.data());
}

int listenLoopback(sockaddr_in* a) {
  const int ls = socket(AF_INET, SOCK_STREAM, 0);
  a->sin_family = AF_INET;
  a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a->sin_port = 0;
  socklen_t len = sizeof *a;
  if (ls < 0 || bind(ls, reinterpret_cast<sockaddr*>(a), sizeof *a) != 0 || listen(ls, 1) != 0 ||
      getsockname(ls, reinterpret_cast<sockaddr*>(a), &len) != 0)
    std::abort();
  return ls;
}

bool sendAll(int fd, const uint8_t* p, size_t n) {
  for (size_t off = 0; off < n;) {
    const ssize_t k = send(fd, p + off, n - off, 0);
    if (k <= 0) return false;
    off += static_cast<size_t>(k);
  }
  return true;
}

bool recvAll(int fd, uint8_t* p, size_t n) {
  for (size_t off = 0; off < n;) {
    const ssize_t k = recv(fd, p + off, n - off, 0);
    if (k <= 0) return false;
    off += static_cast<size_t>(k);
  }
  return true;
}

void noDelay(int fd) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// The protocol's floor for one read: the same exchanges (each request
// written whole, then its reply read whole) over a fresh loopback socket
// pair with no work in between, and the decompression of the answer when it
// was compressed.
void protocolFloor(const std::vector<ExchangeSize>& exchanges, bool compressed) {
  sockaddr_in a{};
  const int ls = listenLoopback(&a);
  std::thread peer([&] {
    const int s = accept(ls, nullptr, nullptr);
    noDelay(s);
    std::vector<uint8_t> buf(1 << 16, 0x5A);
    for (const ExchangeSize& x : exchanges)
      if (!recvAll(s, buf.data(), x.request) || !sendAll(s, buf.data(), x.reply)) break;
    close(s);
  });
  const int c = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
  noDelay(c);
  std::vector<uint8_t> buf(1 << 16, 0xA5);
  for (const ExchangeSize& x : exchanges)
    if (!sendAll(c, buf.data(), x.request) || !recvAll(c, buf.data(), x.reply)) std::abort();
  close(c);
  peer.join();
  close(ls);
  if (compressed) {
    World& w = world();
    Bytes out(w.answer.size());
    size_t n = 0;
    ovx::lzoDecompress(w.packed.data(), w.packed.size(), out.data(), out.size(), &n);
    benchmark::DoNotOptimize(out.data());
  }
}

double msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

enum class Peer { SimulatorPaused, Simulator, Replay };

void endToEnd(benchmark::State& state, bool compressed, Peer peer) {
  World& w = world();
  w.sim.setCompressThreshold(compressed ? 4096 : SIZE_MAX);
  const bool pause = peer == Peer::SimulatorPaused;
  void* h = pause                   ? w.handle
            : peer == Peer::Simulator ? w.handleNoDelay
                                    : w.replayHandle(compressed);
  const auto& exchanges = compressed ? w.exchangesCompressed : w.exchangesPlain;
  // Without the pause each read is followed by a run of its floor (outside
  // the timing): loopback round trips vary a lot with the machine's load,
  // and a read and the floor next to it see the same machine.
  std::vector<double> ratios;
  double readTotal = 0, floorTotal = 0;
  for (auto _ : state) {
    const auto t = std::chrono::steady_clock::now();
    const int n = DornSDKGetDeviceData(h, w.text.data(), kTextCapacity, "user", "*", "", "");
    const double readMs = msSince(t);
    if (n != kRows) state.SkipWithError(("read returned " + std::to_string(n)).c_str());
    if (pause) continue;
    state.PauseTiming();
    const auto f = std::chrono::steady_clock::now();
    protocolFloor(exchanges, compressed);
    const double floorMs = msSince(f);
    state.ResumeTiming();
    readTotal += readMs;
    floorTotal += floorMs;
    ratios.push_back(readMs / floorMs);
  }
  state.counters["answer_bytes"] = static_cast<double>(compressed ? w.packed.size() : w.answer.size());
  state.counters["text_bytes"] = static_cast<double>(std::strlen(w.text.data()));
  state.counters["exchanges"] = static_cast<double>(exchanges.size());
  if (ratios.empty()) return;
  std::sort(ratios.begin(), ratios.end());
  state.counters["read_ms"] = readTotal / static_cast<double>(ratios.size());
  state.counters["floor_ms"] = floorTotal / static_cast<double>(ratios.size());
  state.counters["vs_floor"] = ratios[ratios.size() / 2];  // median of read / floor pairs
}

void BM_ReadCompressed(benchmark::State& s) { endToEnd(s, true, Peer::SimulatorPaused); }
void BM_ReadPlain(benchmark::State& s) { endToEnd(s, false, Peer::SimulatorPaused); }
void BM_ReadCompressedNoDelay(benchmark::State& s) { endToEnd(s, true, Peer::Simulator); }
void BM_ReadPlainNoDelay(benchmark::State& s) { endToEnd(s, false, Peer::Simulator); }
// The same reads against a peer that only replays the simulator's frames:
// the client's own cost next to the floor.
void BM_ReadCompressedNoDelayReplayPeer(benchmark::State& s) { endToEnd(s, true, Peer::Replay); }
void BM_ReadPlainNoDelayReplayPeer(benchmark::State& s) { endToEnd(s, false, Peer::Replay); }
void BM_ProtocolFloorCompressed(benchmark::State& s) {
  for (auto _ : s) protocolFloor(world().exchangesCompressed, true);
  s.counters["exchanges"] = static_cast<double>(world().exchangesCompressed.size());
}
void BM_ProtocolFloorPlain(benchmark::State& s) {
  for (auto _ : s) protocolFloor(world().exchangesPlain, false);
  s.counters["exchanges"] = static_cast<double>(world().exchangesPlain.size());
}

void BM_RawLoopbackCompressed(benchmark::State& s) {
  for (auto _ : s) rawTransfer(world().packed);
}
void BM_RawLoopbackPlain(benchmark::State& s) {
  for (auto _ : s) rawTransfer(world().answer);
}

void BM_LzoDecompress(benchmark::State& s) {
  // Fetched before the loop, so a first-time set-up is not timed.
  World& w = world();
  Bytes out(w.answer.size());
  for (auto _ : s) {
    size_t n = 0;
    ovx::lzoDecompress(w.packed.data(), w.packed.size(), out.data(), out.size(), &n);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_DecodeAnswerToText(benchmark::State& s) {
  World& w = world();
  for (auto _ : s) {
    // A new buffer per iteration, so no decode appends to the previous text; its allocation is
    // part of the time. `b` owns it and `t` only borrows the pointer.
    ovx::TBufferPtr b(ovx::createRamBuffer(4096));
    ovx::AnswerText t;
    t.out = b.get();
    t.limit = kTextCapacity - 1;
    if (ovx::decodeAnswer(kTables, w.answer.data(), w.answer.size(), &t) != kRows)
      s.SkipWithError("decode");
    benchmark::DoNotOptimize(b->start);
  }
}

}  // namespace

// With the pause a read takes tens of seconds: one each.
BENCHMARK(BM_ReadCompressed)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadPlain)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadCompressedNoDelay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlainNoDelay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCompressedNoDelayReplayPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlainNoDelayReplayPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolFloorCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolFloorPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLoopbackCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLoopbackPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzoDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAnswerToText)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
