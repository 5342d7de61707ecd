// What connections keep for themselves while threads share them: realtime
// events of two terminals whose event counters run alike both reach their
// callbacks, and the version and storage-counter caches of one connection
// read by several threads at once stay whole (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine_sim.h"
#include "standalone/engine/cmd_codes.h"

namespace ovx::test {
namespace {

std::mutex gEventsMu;
std::map<int, std::vector<Bytes>> gEvents;  // by user value

void keepEvent(int userValue, int /*eventCode*/, int length, intptr_t data) {
  std::lock_guard<std::mutex> lock(gEventsMu);
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  gEvents[userValue].emplace_back(p, p + (length > 0 ? length : 0));
}

std::vector<Bytes> eventsOf(int userValue) {
  std::lock_guard<std::mutex> lock(gEventsMu);
  return gEvents[userValue];
}

// True once the terminal has sent an event packet (bounded wait).
bool eventSent(SimTerminal& t) {
  for (int i = 0; i < 200; ++i) {
    for (const auto& p : t->sentPackets())
      if (p.command == CMD_REG_EVENT) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Each terminal counts its events from 1: the first event of either carries
// reply id 1. The repeated-event filter once kept one last id for the whole
// process, so the second terminal's event was dropped as a repeat.
TEST(ConnectionThreads, EventsWithTheSameReplyIdFromTwoTerminalsBothArrive) {
  SimTerminal a, b;
  ASSERT_TRUE(a.ok() && b.ok());
  Connection ca(XEMBPRO_INIT("tcpcomm.qdl", "127.0.0.1", a.tcpPort(), 0, keepEvent, 9101, 0));
  Connection cb(XEMBPRO_INIT("tcpcomm.qdl", "127.0.0.1", b.tcpPort(), 0, keepEvent, 9102, 0));
  ASSERT_TRUE(ca && cb);
  struct Case {
    SimTerminal* terminal;
    void* h;
    Bytes data;
  };
  const Case cases[] = {{&a, ca.get(), {0xA1, 0xA2}}, {&b, cb.get(), {0xB1, 0xB2, 0xB3}}};
  for (const Case& tc : cases) {
    unsigned char mask[4] = {0xFF, 0xFF, 0, 0};
    uint16_t code = CMD_REG_EVENT;
    XEMBPRO_SENDCMD(tc.h, &code, mask, sizeof mask, 4, 1000);
    ASSERT_EQ(code, CMD_ACK_OK);
    tc.terminal->sim().pushEvent(1, tc.data);
    ASSERT_TRUE(eventSent(*tc.terminal));
    // The worker reads while a request waits: the event reaches the callback.
    code = CMD_GET_PINWIDTH;
    unsigned char width[8] = {};
    XEMBPRO_SENDCMD(tc.h, &code, width, sizeof width, 0, 1000);
  }
  for (SimTerminal* t : {&a, &b})
    for (const auto& p : (*t)->sentPackets()) {
      if (p.command == CMD_REG_EVENT) {
        EXPECT_EQ(p.replyId, 1);
      }
    }
  EXPECT_EQ(eventsOf(9101), std::vector<Bytes>{cases[0].data});
  EXPECT_EQ(eventsOf(9102), std::vector<Bytes>{cases[1].data});
}

// Threads read the version text and the storage counters of one connection
// at once; every copy is the terminal's, whole.
TEST(ConnectionThreads, CachesReadFromSeveralThreadsStayWhole) {
  SimTerminal t;
  ASSERT_TRUE(t.ok());
  const std::string firmware = "Ver 8.21 Nov 02 2026 with a longer text";
  t->setFirmwareVersion(firmware);
  Connection c(openInit(t, Link::Tcp));
  ASSERT_TRUE(c);
  unsigned char counters[200] = {};
  uint16_t code = CMD_GET_FREE_SIZES;
  XEMBPRO_SENDCMD(c.get(), &code, counters, sizeof counters, 0, 1000);
  ASSERT_EQ(code, CMD_ACK_OK);
  const Bytes expectedCounters(counters, counters + sizeof counters);

  constexpr int kThreads = 4;
  constexpr int kRounds = 25;
  std::vector<std::string> faults(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      for (int r = 0; r < kRounds && faults[i].empty(); ++r) {
        unsigned char version[64];
        std::memset(version, 0xEE, sizeof version);
        uint16_t v = CMD_GET_VERSION;
        XEMBPRO_SENDCMD(c.get(), &v, version, sizeof version, 0, 1000);
        if (v != CMD_ACK_OK || std::string(reinterpret_cast<char*>(version)) != firmware)
          faults[i] = "version round " + std::to_string(r) + " code " + std::to_string(v);
        unsigned char sizes[200];
        std::memset(sizes, 0xEE, sizeof sizes);
        uint16_t s = CMD_GET_FREE_SIZES;
        XEMBPRO_SENDCMD(c.get(), &s, sizes, sizeof sizes, 0, 1000);
        if (s != CMD_ACK_OK || Bytes(sizes, sizes + sizeof sizes) != expectedCounters)
          faults[i] = "counters round " + std::to_string(r) + " code " + std::to_string(s);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(faults[i], "") << "thread " << i;
}

}  // namespace
}  // namespace ovx::test
