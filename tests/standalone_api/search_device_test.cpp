// The terminal search through the broadcast on 127.255.255.255: two
// simulated terminals found, their lines in the caller's buffer within its
// capacity, and link kinds that do not search sending nothing. Other
// programs' simulated terminals may answer too, so the checks look for
// these terminals' answers rather than for an exact total.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ovx/terminal_api.h"
#include "support/log_capture.h"
#include "terminal_sim.h"

namespace ovx::test {
namespace {

constexpr char kBroadcast[] = "127.255.255.255";

struct SearchTerminal {
  explicit SearchTerminal(const std::string& answer) {
    sim::TerminalSimOptions o;
    o.tcpPort = 0;
    o.search = true;
    std::string error;
    started = sim.start(o, &error);
    EXPECT_TRUE(started) << error;
    sim.setSearchAnswer(answer);
  }
  size_t searchRequests() const {
    size_t n = 0;
    for (const auto& p : sim.packets()) n += p.link == sim::TerminalLink::Search ? 1 : 0;
    return n;
  }
  sim::TerminalSim sim;
  bool started = false;
};

const char kA[] = "XTerminal IP=127.0.0.1,MAC=00:17:61:0C:00:0A,SN=CTL-A";
const char kB[] = "XTerminal IP=127.0.0.1,MAC=00:17:61:0C:00:0B,SN=CTL-B";

TEST(SearchDevice, FindsTwoTerminalsOnTheLoopbackBroadcast) {
  SearchTerminal a(kA), b(kB);
  ASSERT_TRUE(a.started && b.started);
  char out[4096] = {};
  int length = sizeof(out);
  const auto start = std::chrono::steady_clock::now();
  const int count = X_SearchDevice("UDP", kBroadcast, out, &length);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
  EXPECT_GE(count, 2);
  ASSERT_GE(length, 0);
  ASSERT_LE(length, static_cast<int>(sizeof(out)));
  const std::string text(out, static_cast<size_t>(length));
  EXPECT_NE(text.find(std::string(kA) + "\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string(kB) + "\r\n"), std::string::npos) << text;
  // The request both received: the single byte 0x58.
  for (const SearchTerminal* t : {&a, &b}) {
    bool seen = false;
    for (const auto& p : t->sim.packets())
      if (p.link == sim::TerminalLink::Search && p.bytes == std::vector<uint8_t>{0x58}) seen = true;
    EXPECT_TRUE(seen);
  }
}

TEST(SearchDevice, OtherLinkKindsSendNothingAndTheCapacityHolds) {
  SearchTerminal a(kA), b(kB);
  ASSERT_TRUE(a.started && b.started);
  char out[256];
  for (const char* kind : {"TCP", "udp", "Bluetooth", "", static_cast<const char*>(nullptr)}) {
    int length = sizeof(out);
    EXPECT_EQ(X_SearchDevice(kind, kBroadcast, out, &length), 0) << (kind ? kind : "(null)");
  }
  // "Eth" searches through the comm library of that name, not present here.
  LogCapture log;
  int length = sizeof(out);
  EXPECT_EQ(X_SearchDevice("Eth", kBroadcast, out, &length), 0);
  EXPECT_TRUE(log.contains("Can't find libdnudpcomm.so comm library"));
  EXPECT_EQ(a.searchRequests(), 0u);
  EXPECT_EQ(b.searchRequests(), 0u);

  // Room for one line only: a second is dropped, nothing past the capacity.
  std::fill(std::begin(out), std::end(out), '#');
  length = static_cast<int>(sizeof(kA) - 1 + 2 + 10);
  const int capacity = length;
  EXPECT_EQ(X_SearchDevice("UDP", kBroadcast, out, &length), 1);
  EXPECT_LE(length, capacity);
  for (int i = length; i < static_cast<int>(sizeof(out)); ++i) ASSERT_EQ(out[i], '#') << i;
}

}  // namespace
}  // namespace ovx::test
