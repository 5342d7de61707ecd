// Bulk reads from the simulated terminal over loopback TCP, side by side
// with a raw loopback socket moving the same bytes: the direct method, the
// buffered method with a plain and with a compressed copy (and the bare
// decompression of that copy), and sixteen terminals read at once against
// one. Each engine benchmark reports its time as a multiple of the raw
// transfer measured in the same run ("x_raw").
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ovx/xembpro.h"
#include "runtime/log.h"
#include "runtime/lzo_buffer.h"
#include "standalone/engine/packet.h"
#include "terminal/terminal_sim.h"
#include "transport/wire_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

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

// --- Raw baseline: the same bytes through one loopback TCP connection. ---

double rawTransferSeconds(const Bytes& data) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  const int server = ::accept(listener, nullptr, nullptr);
  Bytes in(data.size());
  const auto start = Clock::now();
  std::thread writer([&] {
    size_t off = 0;
    while (off < data.size()) {
      const ssize_t n = ::send(server, data.data() + off, std::min<size_t>(65536, data.size() - off), 0);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
  });
  size_t got = 0;
  while (got < in.size()) {
    const ssize_t n = ::recv(client, in.data() + got, in.size() - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  writer.join();
  ::close(client);
  ::close(server);
  ::close(listener);
  return s;
}

double gRawSeconds = 0;  // best of several, measured once per run

double rawSeconds() {
  if (gRawSeconds == 0) {
    const Bytes data = randomBytes(kSetSize, 1);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) best = std::min(best, rawTransferSeconds(data));
    gRawSeconds = best;
  }
  return gRawSeconds;
}

double gSimSeconds = 0;  // the bare client's time for the same set from the simulator

void reportAgainstRaw(benchmark::State& state, double seconds, size_t bytes) {
  state.counters["x_raw"] = seconds / state.iterations() / rawSeconds();
  if (gSimSeconds > 0 && bytes == kSetSize)
    state.counters["x_bare_client"] = seconds / state.iterations() / gSimSeconds;
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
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
  double total = 0;
  for (auto _ : state) {
    const double s = rawClientSeconds(t.sim.tcpPort(), out);
    if (s < 0 || out != set) {
      state.SkipWithError("raw client did not read the set");
      return;
    }
    total += s;
    state.SetIterationTime(s);
  }
  gSimSeconds = total / state.iterations();
  reportAgainstRaw(state, total, kSetSize);
}

void BM_RawLoopbackSocket(benchmark::State& state) {
  const Bytes data = randomBytes(kSetSize, 1);
  double total = 0;
  for (auto _ : state) {
    const double s = rawTransferSeconds(data);
    total += s;
    state.SetIterationTime(s);
  }
  reportAgainstRaw(state, total, kSetSize);
}

template <typename Read>
void engineRead(benchmark::State& state, const Bytes& set, bool compress, Read read) {
  ovx::setLogLevel(ovx::LogLevel::Error);
  Terminal t(set, compress);
  if (!t.ok) {
    state.SkipWithError("terminal did not open");
    return;
  }
  Bytes out(set.size());
  double total = 0;
  for (auto _ : state) {
    std::memcpy(out.data(), kName, sizeof(kName));
    const auto start = Clock::now();
    const int n = read(t.h, out);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    total += s;
    state.SetIterationTime(s);
    if (n != static_cast<int>(set.size()) || out != set) {
      state.SkipWithError("data set not read whole");
      return;
    }
  }
  reportAgainstRaw(state, total, set.size());
}

void BM_DirectRead(benchmark::State& state) {
  const Bytes set = randomBytes(kSetSize, 2);
  engineRead(state, set, false, [](void* h, Bytes& out) {
    uint16_t code = kReadFile;
    return XEMBPRO_READDATA1(h, &code, out.data(), static_cast<int>(out.size()), sizeof(kName), 1, 30000);
  });
}

void BM_BufferedReadPlain(benchmark::State& state) {
  const Bytes set = randomBytes(kSetSize, 3);
  engineRead(state, set, false, [](void* h, Bytes& out) {
    uint16_t code = kReadFile;
    return XEMBPRO_READDATA2(h, &code, out.data(), static_cast<int>(out.size()), sizeof(kName), kRange, 30000);
  });
}

// The terminal compresses its copy at each request; that time is the
// terminal's and is reported apart ("terminal_compress_s").
void BM_BufferedReadCompressed(benchmark::State& state) {
  const Bytes set = recordBytes(kSetSize, 4);
  Bytes packed(ovx::lzoWorstCase(set.size()));
  size_t n = 0;
  auto c0 = Clock::now();
  ovx::lzoCompress(set.data(), set.size(), packed.data(), packed.size(), &n);
  const double compress = std::chrono::duration<double>(Clock::now() - c0).count();
  engineRead(state, set, true, [](void* h, Bytes& out) {
    uint16_t code = kReadFile;
    return XEMBPRO_READDATA2(h, &code, out.data(), static_cast<int>(out.size()), sizeof(kName), kRange, 30000);
  });
  state.counters["terminal_compress_s"] = compress;
  state.counters["compressed_MiB"] = static_cast<double>(n) / (1 << 20);
}

void BM_DecompressOnly(benchmark::State& state) {
  const Bytes set = recordBytes(kSetSize, 4);
  Bytes packed(ovx::lzoWorstCase(set.size()));
  size_t n = 0;
  ovx::lzoCompress(set.data(), set.size(), packed.data(), packed.size(), &n);
  Bytes out(set.size());
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    size_t produced = 0;
    ovx::lzoDecompress(packed.data(), n, out.data(), out.size(), &produced);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    total += s;
    state.SetIterationTime(s);
  }
  reportAgainstRaw(state, total, kSetSize);
}

// `count` terminals, one connection each, read at once; the aggregate rate
// is bytes of all connections over the wall time.
void readManyAtOnce(benchmark::State& state, int count) {
  ovx::setLogLevel(ovx::LogLevel::Error);
  std::vector<std::unique_ptr<Terminal>> terminals;
  std::vector<Bytes> sets;
  for (int i = 0; i < count; ++i) {
    sets.push_back(randomBytes(kEachOfSixteen, 100 + static_cast<uint32_t>(i)));
    terminals.push_back(std::make_unique<Terminal>(sets.back(), false));
    if (!terminals.back()->ok) {
      state.SkipWithError("terminal did not open");
      return;
    }
  }
  for (auto _ : state) {
    std::atomic<int> bad{0};
    const auto start = Clock::now();
    std::vector<std::thread> readers;
    for (int i = 0; i < count; ++i)
      readers.emplace_back([&, i] {
        Bytes out(kEachOfSixteen);
        std::memcpy(out.data(), kName, sizeof(kName));
        uint16_t code = kReadFile;
        const int n = XEMBPRO_READDATA1(terminals[static_cast<size_t>(i)]->h, &code, out.data(),
                                        static_cast<int>(out.size()), sizeof(kName), 1, 30000);
        if (n != static_cast<int>(kEachOfSixteen) || out != sets[static_cast<size_t>(i)]) ++bad;
      });
    for (auto& r : readers) r.join();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (bad > 0) {
      state.SkipWithError("a data set was not read whole");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(kEachOfSixteen) * count * state.iterations());
}

void BM_DirectReadOneTerminal(benchmark::State& state) { readManyAtOnce(state, 1); }
void BM_DirectReadSixteenTerminals(benchmark::State& state) { readManyAtOnce(state, kConnections); }

BENCHMARK(BM_RawLoopbackSocket)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawClientAgainstSimulator)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DirectRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BufferedReadPlain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BufferedReadCompressed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecompressOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DirectReadOneTerminal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DirectReadSixteenTerminals)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
