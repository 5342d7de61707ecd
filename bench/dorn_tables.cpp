// Reading a 100,000-row, five-field user table from the panel simulator
// over loopback, LZO-compressed and plain, side by side with the floor of
// the same work: the same answer bytes through a raw loopback socket, and
// LZO-decompressing the compressed answer. Decoding alone (answer bytes to
// text) is measured too, to show where the end-to-end time goes.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// Holds a running simulator filled with all rows, one open connection to it, and the same answer
// in plain and compressed form. Any failure during set-up aborts, so the benchmarks can rely on a
// complete object.
struct World {
  ovx::sim::PanelSim sim;
  void* handle = nullptr;
  Bytes answer, packed;
  std::vector<char> text = std::vector<char>(kTextCapacity);

  World() {
    std::string error;
    // The table has to be defined before rows can be added to it by field name.
    if (!sim.setTableStruct(kTables, &error)) std::abort();
    for (int i = 0; i < kRows; ++i) {
      const Row r = rowAt(i);
      const std::string line = "CardNo=" + std::to_string(r.card) + "\tPin=" + std::to_string(r.pin) +
                               "\tPassword=" + r.password + "\tName=" + r.name +
                               "\tStartTime=" + std::to_string(r.start);
      if (!sim.addRow("user", line, &error)) std::abort();
    }
    sim.setRecording(false);
    ovx::sim::PanelSimOptions o;
    if (!sim.start(o, &error)) std::abort();
    // The port is known only once the simulator has started.
    const std::string conn = "protocol=TCP,address=127.0.0.1,port=" + std::to_string(sim.tcpPort());
    handle = DornSDKConnect(conn.c_str());
    if (handle == nullptr) std::abort();
    answer = answerBytes();
    packed.resize(ovx::lzoWorstCase(answer.size()));
    size_t n = 0;
    if (ovx::lzoCompress(answer.data(), answer.size(), packed.data(), packed.size(), &n) != 0)
      std::abort();
    // Trimmed to the real length, because packed.size() is used as the number of bytes to transfer
    // and to report.
    packed.resize(n);
  }
  ~World() {
    // The client disconnects while the simulator is still up to serve the other end.
    DornSDKDisconnect(handle);
    sim.stop();
  }
};

World& world() {
  // Built on first use and shared by all benchmarks, so the rows are loaded and the connection
  // opened once per process.
  static World w;
  return w;
}

void endToEnd(benchmark::State& state, bool compressed) {
  World& w = world();
  // SIZE_MAX is a threshold no answer reaches, which keeps the reply plain; 4096 lies far below
  // the size of this answer.
  w.sim.setCompressThreshold(compressed ? 4096 : SIZE_MAX);
  for (auto _ : state) {
    const int n = DornSDKGetDeviceData(w.handle, w.text.data(), kTextCapacity, "user", "*", "", "");
    if (n != kRows) state.SkipWithError(("read returned " + std::to_string(n)).c_str());
  }
  // Taken from the locally built answers, not counted on the connection.
  state.counters["answer_bytes"] = static_cast<double>(compressed ? w.packed.size() : w.answer.size());
  state.counters["text_bytes"] = static_cast<double>(std::strlen(w.text.data()));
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

void BM_ReadCompressed(benchmark::State& s) { endToEnd(s, true); }
void BM_ReadPlain(benchmark::State& s) { endToEnd(s, false); }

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

// Fixed at two whole-table reads, where the other benchmarks let the framework choose the count.
BENCHMARK(BM_ReadCompressed)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadPlain)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RawLoopbackCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLoopbackPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzoDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAnswerToText)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
