// Bulk reads from the simulated terminal over loopback TCP, side by side
// with a raw loopback socket moving the same bytes: the direct method, the
// buffered method with a plain and with a compressed copy (and the bare
// decompression of that copy), sixteen terminals read at once against
// one, and the buffered read over UDP with dropped datagrams against the
// same read over TCP. Each engine benchmark times, in every iteration, a raw transfer of the
// same wire bytes (plus the decompression and the client's hash where the
// method needs them) and reports its time as multiples of those ("x_raw...",
// medians; "_best": best iterations). "x_client_hash" compares the buffered
// method with the serial hash it must take over the whole copy, its floor.
// Also: one command round trip against a raw ping-pong, and the per-block
// packet check.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/raw_loopback.h"
#include "ovx/xembpro.h"
#include "runtime/log.h"
#include "runtime/lzo_buffer.h"
#include "standalone/engine/bulk_hash.h"
#include "standalone/engine/packet.h"
#include "terminal/terminal_sim.h"
#include "transport/wire_bytes.h"

namespace {

using bench_support::Bytes;
using bench_support::Clock;
using bench_support::RawLink;
using bench_support::Tally;
using bench_support::secondsSince;

constexpr size_t kSetSize = 32u << 20;
constexpr size_t kEachOfSixteen = 4u << 20;
constexpr int kConnections = 16;
constexpr uint16_t kReadFile = 1702;
constexpr size_t kSimBlock = 65528;  // the largest block the engine's TCP reply buffer takes
constexpr int kRange = 1 << 20;      // buffered ranges
const char kName[] = "set.bin";

// Records: repetitive fields with changing numbers, so LZO has work to do.
Bytes recordBytes(size_t n, uint32_t seed) {
  Bytes b(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    if (i % 16 == 0) x = x * 1103515245u + 12345u;
    b[i] = (i % 16) < 4 ? static_cast<uint8_t>(x >> (8 * (i % 4))) : static_cast<uint8_t>(i % 16);
  }
  return b;
}

Bytes randomBytes(size_t n, uint32_t seed) {
  Bytes b(n);
  uint32_t x = seed;
  for (auto& v : b) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(x >> 24);
  }
  return b;
}

void ignoreEvent(int, int, int, intptr_t) {}

struct Terminal {
  explicit Terminal(const Bytes& set, bool compress) {
    sim.setRecording(false);
    sim.setBlockSize(kSimBlock);
    sim.setCompressThreshold(compress ? 1 : (1u << 31));
    sim.setFile(kName, set);
    ovx::sim::TerminalSimOptions o;
    o.tcpPort = 0;
    std::string error;
    ok = sim.start(o, &error);
    if (ok)
      h = XEMBPRO_INIT("tcpcomm.qdl", "127.0.0.1", sim.tcpPort(), 0, ignoreEvent, 0, 0);
    ok = ok && h != nullptr;
  }
  ~Terminal() {
    XEMBPRO_CLOSE(h);
    sim.stop();
  }
  ovx::sim::TerminalSim sim;
  void* h = nullptr;
  bool ok = false;
};

// Raw baseline: RawLink, the same bytes through one loopback TCP
// connection. Per benchmark, each iteration times ours and then the
// baseline on the same bytes, so both see the same machine load; ratios are
// of the medians ("x_raw") and of the best iterations ("x_raw_best").

// Per iteration, the sum of two tallies' samples (a raw transfer plus the
// decompression of the same bytes, say).
Tally plus(const Tally& a, const Tally& b) {
  Tally t;
  for (size_t i = 0; i < a.samples.size() && i < b.samples.size(); ++i) t.add(a.samples[i] + b.samples[i]);
  return t;
}

void reportRatio(benchmark::State& state, const char* name, const Tally& ours, const Tally& base) {
  state.counters[name] = ours.median() / base.median();
  state.counters[std::string(name) + "_best"] = ours.best / base.best;
}

void reportMs(benchmark::State& state, const char* name, const Tally& t) {
  state.counters[name] = t.median() * 1000;
}

// CPU time of the whole process (all threads, user and system), seconds.
double processCpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// --- Second baseline: a bare client reading the same set from the same
// simulated terminal (envelopes parsed, blocks placed, nothing checked),
// so the engine's own share can be told from the terminal's. ---

bool sendAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t k = ::send(fd, p, n, 0);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool recvAll(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t k = ::recv(fd, p, n, 0);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool sendPacket(int fd, uint16_t command, uint16_t session, uint16_t replyId, const void* data, int len) {
  uint8_t buf[64] = {0x50, 0x50, 0x82, 0x7D};
  const int n = ovx::buildPacket(buf + 8, 56, command, session, replyId, static_cast<const uint8_t*>(data), len);
  ovx::putU32le(buf + 4, static_cast<uint32_t>(n));
  return n > 0 && sendAll(fd, buf, static_cast<size_t>(n) + 8);
}

// One packet: its header into `head` and its data into `into` (or a
// scratch area when null). The data length, or -1.
int recvPacket(int fd, uint8_t* head, Bytes& scratch, uint8_t* into = nullptr) {
  uint8_t env[8];
  if (!recvAll(fd, env, 8)) return -1;
  const uint32_t len = ovx::getU32le(env + 4);
  if (len < 8 || !recvAll(fd, head, 8)) return -1;
  const size_t data = len - 8;
  if (into == nullptr) {
    scratch.resize(std::max(scratch.size(), data));
    into = scratch.data();
  }
  return recvAll(fd, into, data) ? static_cast<int>(data) : -1;
}

double rawClientSeconds(uint16_t port, Bytes& out) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return -1;
  uint8_t head[8];
  Bytes scratch;
  double s = -1;
  if (sendPacket(fd, 1000, 0, 0, nullptr, 0) && recvPacket(fd, head, scratch) >= 0) {
    const uint16_t session = ovx::getU16le(head + 4);
    const auto start = Clock::now();
    sendPacket(fd, kReadFile, session, 1, kName, sizeof(kName));
    if (recvPacket(fd, head, scratch) >= 8) {
      const uint32_t blockSize = ovx::getU32le(scratch.data() + 4);
      for (;;) {
        // Peek the header, then read the data straight to its place.
        uint8_t env[8];
        if (!recvAll(fd, env, 8) || !recvAll(fd, head, 8)) break;
        const size_t data = ovx::getU32le(env + 4) - 8;
        if (ovx::getU16le(head) != 1501) {
          scratch.resize(std::max(scratch.size(), data));
          recvAll(fd, scratch.data(), data);
          break;
        }
        const size_t off = static_cast<size_t>(ovx::getU16le(head + 4)) * blockSize;
        if (off + data > out.size() || !recvAll(fd, out.data() + off, data)) break;
      }
      s = std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  ::close(fd);
  return s;
}

void BM_RawClientAgainstSimulator(benchmark::State& state) {
  ovx::setLogLevel(ovx::LogLevel::Error);
  const Bytes set = randomBytes(kSetSize, 2);
  Terminal t(set, false);
  Bytes out(set.size());
  RawLink link;
  Tally ours, raw;
  for (auto _ : state) {
    const double s = rawClientSeconds(t.sim.tcpPort(), out);
    if (s < 0 || out != set) {
      state.SkipWithError("raw client did not read the set");
      return;
    }
    ours.add(s);
    raw.add(link.transfer(set));
    state.SetIterationTime(s);
  }
  reportMs(state, "raw_ms", raw);
  reportRatio(state, "x_raw", ours, raw);
  state.SetBytesProcessed(static_cast<int64_t>(kSetSize) * state.iterations());
}

void BM_RawLoopbackSocket(benchmark::State& state) {
  const Bytes data = randomBytes(kSetSize, 1);
  RawLink link;
  for (auto _ : state) state.SetIterationTime(link.transfer(data));
  state.SetBytesProcessed(static_cast<int64_t>(kSetSize) * state.iterations());
}

// The terminal's copy as it goes on the wire: the set, or its LZO1X-1 form.
Bytes wireCopy(const Bytes& set, bool compress) {
  if (!compress) return set;
  Bytes packed(ovx::lzoWorstCase(set.size()));
  size_t n = 0;
  ovx::lzoCompress(set.data(), set.size(), packed.data(), packed.size(), &n);
  packed.resize(n);
  return packed;
}

// Ours, then per iteration the raw transfer of the bytes on the wire, the
// decompression of a compressed copy and (buffered method) the hash the
// client must take over the copy, each of the same bytes.
template <typename Read>
void engineRead(benchmark::State& state, const Bytes& set, bool compress, bool hashed, Read read) {
  ovx::setLogLevel(ovx::LogLevel::Error);
  Terminal t(set, compress);
  if (!t.ok) {
    state.SkipWithError("terminal did not open");
    return;
  }
  const Bytes wire = wireCopy(set, compress);
  Bytes out(set.size()), expanded(set.size());
  // One untimed read first: the terminal prepares (compresses, hashes) its
  // copy of a set once, a device's cost rather than the client's.
  std::memcpy(out.data(), kName, sizeof(kName));
  if (read(t.h, out) != static_cast<int>(set.size())) {
    state.SkipWithError("warm-up read failed");
    return;
  }
  RawLink link;
  Tally ours, raw, unpack, hash, floor;
  uint32_t sink = 0;
  for (auto _ : state) {
    std::memcpy(out.data(), kName, sizeof(kName));
    const auto start = Clock::now();
    const int n = read(t.h, out);
    const double s = secondsSince(start);
    state.SetIterationTime(s);
    if (n != static_cast<int>(set.size()) || out != set) {
      state.SkipWithError("data set not read whole");
      return;
    }
    ours.add(s);
    const double r = link.transfer(wire);
    raw.add(r);
    double u = 0, hs = 0;
    if (compress) {
      const auto u0 = Clock::now();
      size_t produced = 0;
      ovx::lzoDecompress(wire.data(), wire.size(), expanded.data(), expanded.size(), &produced);
      u = secondsSince(u0);
      unpack.add(u);
    }
    if (hashed) {
      const auto h0 = Clock::now();
      sink += ovx::dataHash(wire.data(), wire.size());
      hs = secondsSince(h0);
      hash.add(hs);
    }
    floor.add(r + u + hs);
  }
  benchmark::DoNotOptimize(sink);
  reportMs(state, "ours_ms", ours);
  reportMs(state, "raw_ms", raw);
  reportRatio(state, "x_raw", ours, raw);
  state.counters["wire_MiB"] = static_cast<double>(wire.size()) / (1 << 20);
  if (compress) {
    reportMs(state, "decompress_ms", unpack);
    reportRatio(state, "x_raw_plus_decompress", ours, plus(raw, unpack));
  }
  if (hashed) {
    reportMs(state, "client_hash_ms", hash);
    // The serial hash alone: a floor the method cannot go below.
    reportRatio(state, "x_client_hash", ours, hash);
    reportRatio(state, "x_raw_plus_decompress_hash", ours, floor);
  }
  state.SetBytesProcessed(static_cast<int64_t>(set.size()) * state.iterations());
}

void BM_DirectRead(benchmark::State& state) {
  const Bytes set = randomBytes(kSetSize, 2);
  engineRead(state, set, false, false, [](void* h, Bytes& out) {
    uint16_t code = kReadFile;
    return XEMBPRO_READDATA1(h, &code, out.data(), static_cast<int>(out.size()), sizeof(kName), 1, 30000);
  });
}

int bufferedRead(void* h, Bytes& out) {
  uint16_t code = kReadFile;
  return XEMBPRO_READDATA2(h, &code, out.data(), static_cast<int>(out.size()), sizeof(kName), kRange, 30000);
}

void BM_BufferedReadPlain(benchmark::State& state) {
  engineRead(state, randomBytes(kSetSize, 3), false, true, bufferedRead);
}

// The terminal compresses and hashes its copy once per unchanged set (in
// the untimed warm-up read); later requests for the same set reuse it.
void BM_BufferedReadCompressed(benchmark::State& state) {
  engineRead(state, recordBytes(kSetSize, 4), true, true, bufferedRead);
}

void BM_DecompressOnly(benchmark::State& state) {
  const Bytes set = recordBytes(kSetSize, 4);
  const Bytes packed = wireCopy(set, true);
  Bytes out(set.size());
  for (auto _ : state) {
    const auto start = Clock::now();
    size_t produced = 0;
    ovx::lzoDecompress(packed.data(), packed.size(), out.data(), out.size(), &produced);
    state.SetIterationTime(secondsSince(start));
  }
  state.SetBytesProcessed(static_cast<int64_t>(kSetSize) * state.iterations());
}

// The client's hash over a whole 32 MiB copy: serial, one byte after another.
void BM_ClientHashOnly(benchmark::State& state) {
  const Bytes set = randomBytes(kSetSize, 3);
  uint32_t sink = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    sink += ovx::dataHash(set.data(), set.size());
    state.SetIterationTime(secondsSince(start));
  }
  benchmark::DoNotOptimize(sink);
  state.SetBytesProcessed(static_cast<int64_t>(kSetSize) * state.iterations());
}

// The client's check of one 64 KiB block packet, as every direct read
// does per block.
void BM_PacketChecksumOfOneBlock(benchmark::State& state) {
  Bytes packet = randomBytes(kSimBlock + 8, 5);
  for (auto _ : state) benchmark::DoNotOptimize(ovx::packetChecksumValid(packet.data(), static_cast<int>(packet.size())));
  state.SetBytesProcessed(static_cast<int64_t>(packet.size()) * state.iterations());
}

// One command and its reply (a range request costs about this before its
// blocks flow), against a raw loopback ping-pong of the same sizes
// between two threads ("raw_us").
void BM_CommandRoundTrip(benchmark::State& state) {
  ovx::setLogLevel(ovx::LogLevel::Error);
  Terminal t(Bytes(16, 1), false);
  if (!t.ok) {
    state.SkipWithError("terminal did not open");
    return;
  }
  RawLink link;
  const Bytes request(16, 2);
  Tally ours, raw;
  uint8_t buffer[1024];
  for (auto _ : state) {
    uint16_t code = 1502;  // CMD_FREE_DATA: answered at once
    const auto start = Clock::now();
    const int r = XEMBPRO_SENDCMD(t.h, &code, buffer, sizeof(buffer), 0, 2000);
    const double s = secondsSince(start);
    if (r < 0) {
      state.SkipWithError("no reply");
      return;
    }
    ours.add(s);
    raw.add(link.pingPong(request));
    state.SetIterationTime(s);
  }
  state.counters["ours_us"] = ours.median() * 1e6;
  state.counters["raw_us"] = raw.median() * 1e6;
}

// --- The same buffered read over UDP, with a share of the datagrams of the
// terminal's block streams dropped (seeded), against the read over TCP. ---

struct TwoLinkTerminal {
  explicit TwoLinkTerminal(const Bytes& set) {
    sim.setRecording(false);
    sim.setBlockSize(kUdpBlock);
    sim.setCompressThreshold(1u << 31);
    sim.setFile(kName, set);
    ovx::sim::TerminalSimOptions o;
    o.tcpPort = 0;
    o.udpPort = 0;
    std::string error;
    ok = sim.start(o, &error);
    // The extended open gives 64 KiB buffers on every link.
    if (ok) {
      tcp = XEMBPRO_INITEX("tcpcomm.qdl", "127.0.0.1", sim.tcpPort(), 0, ignoreEvent, 0, 0, nullptr);
      udp = XEMBPRO_INITEX("netlnk.qdl", "127.0.0.1", sim.udpPort(), 0, ignoreEvent, 0, 0, nullptr);
    }
    ok = ok && tcp != nullptr && udp != nullptr;
  }
  ~TwoLinkTerminal() {
    XEMBPRO_CLOSE(tcp);
    XEMBPRO_CLOSE(udp);
    sim.stop();
  }
  // The largest block a datagram carries (65,507 bytes of UDP payload).
  static constexpr size_t kUdpBlock = 65000;
  ovx::sim::TerminalSim sim;
  void* tcp = nullptr;
  void* udp = nullptr;
  bool ok = false;
};

// Arg: percent of the block-stream datagrams dropped on UDP. Each iteration
// reads the set over TCP, then over UDP; "x_tcp" is the UDP read's median
// time over the TCP read's ("x_tcp_mean": of the mean times).
void BM_BufferedReadUdpWithDrops(benchmark::State& state) {
  ovx::setLogLevel(ovx::LogLevel::Error);
  const Bytes set = randomBytes(kSetSize, 9);
  TwoLinkTerminal t(set);
  if (!t.ok) {
    state.SkipWithError("terminal did not open");
    return;
  }
  Bytes out(set.size());
  auto readOver = [&](void* h) {
    std::memcpy(out.data(), kName, sizeof(kName));
    const auto start = Clock::now();
    const int n = bufferedRead(h, out);
    const double s = secondsSince(start);
    return n == static_cast<int>(set.size()) && out == set ? s : -1.0;
  };
  // Untimed: the terminal prepares its copy of the set once.
  if (readOver(t.tcp) < 0) {
    state.SkipWithError("warm-up read failed");
    return;
  }
  t.sim.dropStreamDatagrams(static_cast<int>(state.range(0)), 20270103u);
  Tally tcp, udp;
  for (auto _ : state) {
    const double a = readOver(t.tcp);
    const double b = readOver(t.udp);
    if (a < 0 || b < 0) {
      state.SkipWithError("data set not read whole");
      return;
    }
    tcp.add(a);
    udp.add(b);
    state.SetIterationTime(b);
  }
  reportMs(state, "tcp_ms", tcp);
  reportMs(state, "udp_ms", udp);
  state.counters["udp_worst_ms"] =
      *std::max_element(udp.samples.begin(), udp.samples.end()) * 1000;
  reportRatio(state, "x_tcp", udp, tcp);
  state.counters["x_tcp_mean"] = udp.sum / tcp.sum;
  state.counters["dropped_per_read"] =
      static_cast<double>(t.sim.droppedDatagrams()) / static_cast<double>(udp.samples.size());
  state.SetBytesProcessed(static_cast<int64_t>(kSetSize) * state.iterations());
}

struct Fleet {
  std::vector<std::unique_ptr<Terminal>> terminals;
  std::vector<Bytes> sets;
  std::vector<Bytes> outs;  // touched once, reused by every read
  bool ok = true;
  explicit Fleet(int count) {
    for (int i = 0; i < count && ok; ++i) {
      sets.push_back(randomBytes(kEachOfSixteen, 100 + static_cast<uint32_t>(i)));
      outs.emplace_back(kEachOfSixteen, 0);
      terminals.push_back(std::make_unique<Terminal>(sets.back(), false));
      ok = terminals.back()->ok;
    }
  }
  // All terminals read at once, one connection each, from threads started
  // beforehand: the wall time from the start signal to the last read's
  // end, or -1 when a set was not read whole (checked after the timing).
  // *cpu: process CPU seconds over the same span.
  double readAll(double* cpu = nullptr) {
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    std::vector<int> results(sets.size(), -1);
    std::vector<std::thread> readers;
    for (size_t i = 0; i < sets.size(); ++i) {
      std::memcpy(outs[i].data(), kName, sizeof(kName));
      readers.emplace_back([&, i] {
        {
          std::unique_lock<std::mutex> lock(m);
          cv.wait(lock, [&] { return go; });
        }
        uint16_t code = kReadFile;
        results[i] = XEMBPRO_READDATA1(terminals[i]->h, &code, outs[i].data(),
                                       static_cast<int>(kEachOfSixteen), sizeof(kName), 1, 30000);
      });
    }
    const double cpu0 = processCpuSeconds();
    const auto start = Clock::now();
    {
      std::lock_guard<std::mutex> lock(m);
      go = true;
    }
    cv.notify_all();
    for (auto& r : readers) r.join();
    const double s = secondsSince(start);
    if (cpu != nullptr) *cpu = processCpuSeconds() - cpu0;
    for (size_t i = 0; i < sets.size(); ++i)
      if (results[i] != static_cast<int>(kEachOfSixteen) || outs[i] != sets[i]) return -1;
    return s;
  }
};

// Sixteen connections at once against one alone, alternating in each
// iteration; "x_one_connection" is the aggregate rate over the single one's.
void BM_DirectReadSixteenTerminals(benchmark::State& state) {
  ovx::setLogLevel(ovx::LogLevel::Error);
  Fleet one(1), sixteen(kConnections);
  if (!one.ok || !sixteen.ok) {
    state.SkipWithError("terminal did not open");
    return;
  }
  // Untimed warm-up: each terminal computes its block sums once per set.
  if (one.readAll() < 0 || sixteen.readAll() < 0) {
    state.SkipWithError("a data set was not read whole");
    return;
  }
  Tally single, all, cpu1, cpu16;
  for (auto _ : state) {
    double c1 = 0, c16 = 0;
    const double s1 = one.readAll(&c1);
    const double s16 = sixteen.readAll(&c16);
    if (s1 < 0 || s16 < 0) {
      state.SkipWithError("a data set was not read whole");
      return;
    }
    cpu1.add(c1);
    cpu16.add(c16);
    single.add(s1);
    all.add(s16);
    state.SetIterationTime(s16);
  }
  reportMs(state, "one_connection_ms", single);
  // CPUs kept busy (terminal and client threads, user and system time): the
  // sixteen reach "x_one_connection" = 16 only with 16 times the single
  // read's CPUs free.
  state.counters["one_connection_cpus"] = cpu1.sum / single.sum;
  state.counters["sixteen_cpus"] = cpu16.sum / all.sum;
  state.counters["machine_cpus"] = static_cast<double>(std::thread::hardware_concurrency());
  state.counters["x_one_connection"] = kConnections * single.median() / all.median();
  state.counters["x_one_connection_best"] = kConnections * single.best / all.best;
  state.SetBytesProcessed(static_cast<int64_t>(kEachOfSixteen) * kConnections * state.iterations());
}

// The same shape with raw loopback sockets (4 MiB each, sixteen at once
// against one): how far this machine's loopback and CPUs let sixteen
// transfers scale at all, whatever the protocol.
void BM_RawSixteenSockets(benchmark::State& state) {
  std::vector<Bytes> sets;
  for (int i = 0; i < kConnections; ++i) sets.push_back(randomBytes(kEachOfSixteen, 200 + static_cast<uint32_t>(i)));
  std::vector<std::unique_ptr<RawLink>> links;
  for (int i = 0; i < kConnections; ++i) links.push_back(std::make_unique<RawLink>());
  RawLink alone;
  Tally single, all;
  for (auto _ : state) {
    single.add(alone.transfer(sets[0]));
    const auto start = Clock::now();
    std::vector<std::thread> movers;
    for (int i = 0; i < kConnections; ++i)
      movers.emplace_back([&, i] { links[static_cast<size_t>(i)]->transfer(sets[static_cast<size_t>(i)]); });
    for (auto& m : movers) m.join();
    const double s = secondsSince(start);
    all.add(s);
    state.SetIterationTime(s);
  }
  reportMs(state, "one_connection_ms", single);
  state.counters["x_one_connection"] = kConnections * single.median() / all.median();
  state.counters["x_one_connection_best"] = kConnections * single.best / all.best;
  state.SetBytesProcessed(static_cast<int64_t>(kEachOfSixteen) * kConnections * state.iterations());
}

BENCHMARK(BM_RawLoopbackSocket)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RawClientAgainstSimulator)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DirectRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BufferedReadPlain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BufferedReadCompressed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DecompressOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ClientHashOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PacketChecksumOfOneBlock);
BENCHMARK(BM_CommandRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_BufferedReadUdpWithDrops)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RawSixteenSockets)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DirectReadSixteenTerminals)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
