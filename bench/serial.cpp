// Serial links over a pseudo-terminal pair: the terminal engine reading
// 1 MiB through "serport.qdl" from the simulated terminal's serial front
// end, and the library's framed packet reads alone, each timed side by side
// with a raw transfer of the same wire bytes through a pseudo-terminal
// ("x_raw": ours / raw, medians).
//
// A pseudo-terminal ignores the baud rate: it moves bytes as fast as the
// two processes copy them. So the figures are what the software costs, not
// what a real line gives. "nominal_Bps" is what the configured rate carries
// at 8N1 (10 bits a byte: baud / 10 bytes a second) and "x_nominal" the
// measured rate over it; on a real adapter the line's rate is the limit
// whenever x_nominal is above 1.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ovx/comm.h"
#include "ovx/xembpro.h"
#include "runtime/log.h"
#include "terminal/terminal_serial.h"
#include "terminal/terminal_sim.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr size_t kSetSize = 1u << 20;
constexpr size_t kPacket = 1032;  // a data block: header and 1024 bytes
constexpr uint16_t kReadFile = 1702;
const char kName[] = "set.bin";

void ignoreEvent(int, int, int, intptr_t) {}

double secondsOf(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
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

// serport.qdl beside the program's lib/ folder (build/bin -> build/lib).
std::string libraryPath() {
  char exe[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
  dir = dir.substr(0, dir.rfind('/'));
  return dir + "/../lib/serport.qdl";
}

struct Pty {
  Pty() {
    termios raw{};
    cfmakeraw(&raw);
    char name[128] = {};
    if (openpty(&master, &slave, name, &raw, nullptr) == 0) path = name;
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  int master = -1, slave = -1;
  std::string path;
};

// The baseline: `wire` written into one end of a fresh pseudo-terminal and
// read out of the other, in reads of up to 4096 bytes.
double rawTransfer(const Bytes& wire) {
  Pty p;
  if (p.master < 0) return -1;
  Bytes in(wire.size());
  const auto start = Clock::now();
  std::thread writer([&] {
    size_t off = 0;
    while (off < wire.size()) {
      const ssize_t w = ::write(p.master, wire.data() + off, wire.size() - off);
      if (w <= 0) break;
      off += static_cast<size_t>(w);
    }
  });
  size_t got = 0;
  while (got < wire.size()) {
    const ssize_t r = ::read(p.slave, in.data() + got, std::min<size_t>(4096, wire.size() - got));
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  const double s = secondsOf(start);
  writer.join();
  return got == wire.size() ? s : -1;
}

uint16_t crc16(const uint8_t* d, size_t n) {
  uint16_t c = 0;
  for (size_t i = 0; i < n; ++i) {
    c ^= d[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : c >> 1;
  }
  return c;
}

// `count` packets of kPacket bytes in the serial framing.
Bytes framedStream(size_t count, const Bytes& packet) {
  Bytes out;
  out.reserve(count * (packet.size() + 11));
  for (size_t i = 0; i < count; ++i) {
    const uint32_t n = static_cast<uint32_t>(packet.size());
    uint8_t h[9] = {0xA5, 0x5A, 0, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                    static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
    const uint16_t hc = crc16(h + 2, 5);
    h[7] = static_cast<uint8_t>(hc);
    h[8] = static_cast<uint8_t>(hc >> 8);
    out.insert(out.end(), h, h + 9);
    out.insert(out.end(), packet.begin(), packet.end());
    const uint16_t pc = crc16(packet.data(), packet.size());
    out.push_back(static_cast<uint8_t>(pc));
    out.push_back(static_cast<uint8_t>(pc >> 8));
  }
  return out;
}

void reportRates(benchmark::State& state, int baud, double bytes, std::vector<double>& ours,
                 std::vector<double>& raw) {
  std::sort(ours.begin(), ours.end());
  std::sort(raw.begin(), raw.end());
  const double medianOurs = ours[ours.size() / 2];
  const double medianRaw = raw[raw.size() / 2];
  const double nominal = baud / 10.0;
  state.counters["effective_Bps"] = bytes / medianOurs;
  state.counters["nominal_Bps"] = nominal;
  state.counters["x_nominal"] = bytes / medianOurs / nominal;
  state.counters["x_raw"] = medianOurs / medianRaw;
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * static_cast<int64_t>(state.iterations()));
}

// The engine reads 1 MiB by the direct method through the library.
void BM_EngineReadOverSerial(benchmark::State& state) {
  const int baud = static_cast<int>(state.range(0));
  ovx::setLogLevel(ovx::LogLevel::Warn);
  ovx::sim::TerminalSim sim;
  sim.setRecording(false);
  const Bytes set = randomBytes(kSetSize, 5);
  sim.setFile(kName, set);
  Pty pty;
  ovx::sim::TerminalSerial serial(sim);
  ovx::sim::TerminalSerialOptions o;
  o.fd = pty.master;
  pty.master = -1;
  std::string error;
  if (pty.slave < 0 || !serial.start(o, &error)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  void* h = XEMBPRO_INIT(libraryPath().c_str(), pty.path.c_str(), 0, baud, ignoreEvent, 0, 0);
  if (h == nullptr) {
    state.SkipWithError(("serport.qdl did not open: " + libraryPath()).c_str());
    return;
  }
  Bytes out(kSetSize);
  // What crossed the line for one read: the blocks, each framed.
  const Bytes wire = framedStream(kSetSize / 1024, Bytes(kPacket, 0x5A));
  std::vector<double> ours, raw;
  for (auto _ : state) {
    std::memcpy(out.data(), kName, sizeof kName);
    uint16_t code = kReadFile;
    const auto start = Clock::now();
    const int n = XEMBPRO_READDATA1(h, &code, out.data(), static_cast<int>(kSetSize), sizeof kName,
                                    1, 6000);
    ours.push_back(secondsOf(start));
    if (n != static_cast<int>(kSetSize) || code != 2000) {
      state.SkipWithError("read failed");
      break;
    }
    state.PauseTiming();
    raw.push_back(rawTransfer(wire));
    state.ResumeTiming();
  }
  XEMBPRO_CLOSE(h);
  if (!ours.empty() && !raw.empty()) reportRates(state, baud, kSetSize, ours, raw);
}
BENCHMARK(BM_EngineReadOverSerial)->Arg(9600)->Arg(115200)->Arg(921600)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The library alone: 1 MiB of data blocks read packet by packet while a
// thread writes their frames into the line.
void BM_LibraryReadOverSerial(benchmark::State& state) {
  const int baud = 115200;
  void* lib = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    state.SkipWithError("serport.qdl not found");
    return;
  }
  auto init = reinterpret_cast<COMM_INIT_PROC>(dlsym(lib, "EMBUDP_INIT"));
  auto read = reinterpret_cast<COMM_READ_PROC>(dlsym(lib, "EMBUDP_READ"));
  auto close = reinterpret_cast<COMM_CLOSE_PROC>(dlsym(lib, "EMBUDP_CLOSE"));
  const size_t count = kSetSize / 1024;
  const Bytes wire = framedStream(count, randomBytes(kPacket, 9));
  std::vector<double> ours, raw;
  Bytes buf(kPacket);
  for (auto _ : state) {
    state.PauseTiming();
    Pty pty;
    ST_COMM_PARAMS p{0xAA, 0, 0x55, 0, 1000, 5120};
    void* h = init(&p, pty.path.c_str(), 0, baud);
    state.ResumeTiming();
    if (h == nullptr) {
      state.SkipWithError("open failed");
      break;
    }
    const auto start = Clock::now();
    std::thread writer([&] {
      size_t off = 0;
      while (off < wire.size()) {
        const ssize_t w = ::write(pty.master, wire.data() + off, wire.size() - off);
        if (w <= 0) break;
        off += static_cast<size_t>(w);
      }
    });
    size_t packets = 0;
    while (packets < count && read(h, buf.data(), static_cast<int>(buf.size()), 2000) ==
                                  static_cast<int>(kPacket))
      ++packets;
    ours.push_back(secondsOf(start));
    writer.join();
    state.PauseTiming();
    close(h);
    raw.push_back(rawTransfer(wire));
    state.ResumeTiming();
    if (packets != count) {
      state.SkipWithError("packets lost");
      break;
    }
  }
  dlclose(lib);
  if (!ours.empty() && !raw.empty()) reportRates(state, baud, count * kPacket, ours, raw);
}
BENCHMARK(BM_LibraryReadOverSerial)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
