// A large user table (50,000 users) downloaded from the simulated terminal
// over loopback TCP and enumerated through the terminal API, side by side
// with a raw loopback socket moving the same table bytes in the same
// iteration. Reported: users per second, nanoseconds per user, and the
// download against the raw transfer ("x_raw", of medians; "_best" of the
// best iterations). The 28-byte and 72-byte (text-id) forms are measured;
// a third benchmark times the enumeration of a table already held, alone.
// The terminal answers the table as prepared bytes, so its own record
// encoding stays out of the figures (what remains on its side is a copy).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ovx/terminal_api.h"
#include "runtime/log.h"
#include "terminal/terminal_sim.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kUsers = 50000;
constexpr size_t kSimBlock = 65528;

void ignoreEvent(int, int, int, intptr_t) {}

double secondsSince(const Clock::time_point& start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same bytes through one loopback TCP connection, made once.
class RawLink {
 public:
  RawLink() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    client_ = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(client_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    server_ = ::accept(listener, nullptr, nullptr);
    ::close(listener);
  }
  ~RawLink() {
    ::close(client_);
    ::close(server_);
  }
  RawLink(const RawLink&) = delete;
  RawLink& operator=(const RawLink&) = delete;

  double transfer(const Bytes& data) {
    if (in_.size() < data.size()) in_.assign(data.size(), 0);
    const auto start = Clock::now();
    std::thread writer([&] {
      size_t off = 0;
      while (off < data.size()) {
        const ssize_t n = ::send(server_, data.data() + off, data.size() - off, 0);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
    });
    size_t got = 0;
    while (got < data.size()) {
      const ssize_t n = ::recv(client_, in_.data() + got, data.size() - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    const double s = secondsSince(start);
    writer.join();
    return got == data.size() ? s : -1;
  }

 private:
  int client_ = -1;
  int server_ = -1;
  Bytes in_;
};

struct Tally {
  std::vector<double> samples;
  double best = 1e9;
  void add(double s) {
    samples.push_back(s);
    best = std::min(best, s);
  }
  double median() const {
    if (samples.empty()) return 0;
    std::vector<double> v = samples;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  }
};

void put(Bytes& b, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(i < 4 ? v >> (8 * i) : 0));
}
void putText(Bytes& b, const std::string& s, size_t width) {
  for (size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

// A terminal with kUsers users in the given form, and a handle to it.
struct Terminal {
  explicit Terminal(ovx::sim::UserForm form) {
    ovx::setLogLevel(ovx::LogLevel::Error);
    sim.setRecording(false);
    sim.setBlockSize(kSimBlock);
    sim.setCompressThreshold(1u << 31);  // the plain table: the same bytes as the raw link
    sim.setUserForm(form);
    const bool text = form == ovx::sim::UserForm::Text72;
    Bytes table;
    put(table, 0, 4);
    for (int i = 1; i <= kUsers; ++i) {
      put(table, static_cast<uint32_t>(i), 2);
      table.push_back(static_cast<uint8_t>(i % 3 == 0 ? 14 : 0));
      putText(table, std::to_string(i % 1000), text ? 8 : 5);
      putText(table, "User" + std::to_string(i), text ? 24 : 8);
      put(table, static_cast<uint32_t>(i * 7919), text ? 4 : 5);
      table.push_back(1);
      if (text) {
        put(table, 0, 8);
        putText(table, "ID-" + std::to_string(i), 24);
      } else {
        put(table, 0, 2);
        put(table, static_cast<uint32_t>(100000 + i), 4);
      }
    }
    const uint32_t n = static_cast<uint32_t>(table.size() - 4);
    for (int i = 0; i < 4; ++i) table[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
    sim.setUserTableBytes(table);
    ovx::sim::TerminalSimOptions o;
    o.tcpPort = 0;
    std::string error;
    ok = sim.start(o, &error);
    if (ok) h = X_Connect_NETEX("127.0.0.1", sim.tcpPort(), ignoreEvent, 0, 0);
    ok = ok && h != nullptr;
    tableBytes = 4 + static_cast<size_t>(kUsers) * (form == ovx::sim::UserForm::Text72 ? 72 : 28);
  }
  ~Terminal() {
    if (h != nullptr) X_Close(h);
    sim.stop();
  }
  ovx::sim::TerminalSim sim;
  void* h = nullptr;
  bool ok = false;
  size_t tableBytes = 0;
};

int enumerate(void* h, bool textIds) {
  int n = 0, pin = 0, privilege = 0, enabled = 0, pin2 = 0, group = 0, card = 0;
  int zones[4];
  char name[25], password[9], cardBytes[5], id[25];
  if (textIds) {
    while (SSR_X_GetUserInfo(h, &pin, id, name, &privilege, &enabled, password, &card, &group,
                             zones) == 1)
      ++n;
  } else {
    while (X_GetUserInfo(h, &pin, name, &privilege, &enabled, password, cardBytes, &pin2, &group,
                         zones) == 1)
      ++n;
  }
  return n;
}

void downloadAndEnumerate(benchmark::State& state, ovx::sim::UserForm form) {
  Terminal t(form);
  if (!t.ok) {
    state.SkipWithError("no terminal");
    return;
  }
  const bool textIds = form == ovx::sim::UserForm::Text72;
  RawLink link;
  const Bytes same(t.tableBytes, 0x5A);
  Tally ours, download, raw;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (X_ReadUserInfo(t.h) != 1) {
      state.SkipWithError("download failed");
      return;
    }
    const double fetched = secondsSince(start);
    const int n = enumerate(t.h, textIds);
    const double all = secondsSince(start);
    if (n != kUsers) {
      state.SkipWithError("wrong user count");
      return;
    }
    state.SetIterationTime(all);
    ours.add(all);
    download.add(fetched);
    raw.add(link.transfer(same));
  }
  state.counters["users_per_s"] = kUsers / ours.median();
  state.counters["ns_per_user"] = ours.median() * 1e9 / kUsers;
  state.counters["enumerate_ns_per_user"] = (ours.median() - download.median()) * 1e9 / kUsers;
  state.counters["raw_ns_per_user"] = raw.median() * 1e9 / kUsers;
  state.counters["x_raw"] = download.median() / raw.median();
  state.counters["x_raw_best"] = download.best / raw.best;
  state.counters["table_MiB"] = static_cast<double>(t.tableBytes) / (1 << 20);
}

void BM_UserTable28(benchmark::State& state) {
  downloadAndEnumerate(state, ovx::sim::UserForm::Short28);
}

void BM_UserTable72(benchmark::State& state) {
  downloadAndEnumerate(state, ovx::sim::UserForm::Text72);
}

// The enumeration of a table already held (the cursor rewound each time).
void BM_EnumerateHeld28(benchmark::State& state) {
  Terminal t(ovx::sim::UserForm::Short28);
  if (!t.ok || X_ReadUserInfo(t.h) != 1) {
    state.SkipWithError("no terminal");
    return;
  }
  Tally ours;
  for (auto _ : state) {
    // A second download would time the link; the first record's position
    // is where every enumeration starts.
    state.PauseTiming();
    X_ReadUserInfo(t.h);
    state.ResumeTiming();
    const auto start = Clock::now();
    if (enumerate(t.h, false) != kUsers) {
      state.SkipWithError("wrong user count");
      return;
    }
    ours.add(secondsSince(start));
  }
  state.counters["ns_per_user"] = ours.median() * 1e9 / kUsers;
}

}  // namespace

BENCHMARK(BM_UserTable28)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_UserTable72)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EnumerateHeld28)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
