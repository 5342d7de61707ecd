// The broadcast search on the loopback broadcast address: distinct answers
// collected for the collection time, repeated answers counted once, a full
// output buffer, and transports that can't be found. Another program's
// simulated terminal may answer too, so the checks look for our answers
// rather than for an exact total.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine_sim.h"
#include "support/log_capture.h"

namespace ovx::test {
namespace {

constexpr int kCollectMs = 1200;
const unsigned char kRequest[] = {0x58};

int search(char* out, int* length) {
  return XEMBPRO_BROADCAST("udpcomm", "127.255.255.255", kRequest, 1, out, length, kCollectMs);
}

TEST(BroadcastSearch, DistinctAnswersBecomeLinesOnceEach) {
  SimTerminal a(true), b(true), again(true);
  a->setSearchAnswer("XTerminal A,MAC=00:17:61:00:00:01");
  b->setSearchAnswer("XTerminal B,MAC=00:17:61:00:00:02");
  again->setSearchAnswer("XTerminal A,MAC=00:17:61:00:00:01");  // the same terminal again
  char out[1024] = {};
  int length = sizeof(out);
  const auto start = std::chrono::steady_clock::now();
  const int count = search(out, &length);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  EXPECT_GE(count, 2);
  const std::string text(out, static_cast<size_t>(length));
  const auto occurrences = [&text](const std::string& s) {
    size_t n = 0;
    for (size_t at = text.find(s); at != std::string::npos; at = text.find(s, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(occurrences("XTerminal A,MAC=00:17:61:00:00:01\r\n"), 1u) << text;
  EXPECT_EQ(occurrences("XTerminal B,MAC=00:17:61:00:00:02\r\n"), 1u) << text;
  EXPECT_EQ(occurrences("\r\n"), static_cast<size_t>(count));
  EXPECT_GE(ms, kCollectMs);  // the whole collection time, answers or not
}

TEST(BroadcastSearch, FullBufferDropsFurtherAnswersWithAWarning) {
  SimTerminal a(true), b(true);
  a->setSearchAnswer("XTerminal A,MAC=00:17:61:00:00:01");
  b->setSearchAnswer("XTerminal B,MAC=00:17:61:00:00:02");
  LogCapture log;
  char out[50] = {};
  int length = 40;  // room for one entry of 35 bytes
  EXPECT_EQ(search(out, &length), 1);
  ASSERT_GT(length, 10);
  ASSERT_LE(length, 40);
  EXPECT_EQ(std::string(out + length - 2, 2), "\r\n");
  EXPECT_TRUE(log.contains("Buffer too small *RecvBufLen=" + std::to_string(length) +
                           " RecvBufSize=40"));
  for (int i = length; i < 50; ++i) EXPECT_EQ(out[i], 0) << i;  // nothing past the entry
}

TEST(BroadcastSearch, CallLastsTheCollectionTimeWithoutTerminals) {
  char out[256] = {};
  int length = sizeof(out);
  const auto start = std::chrono::steady_clock::now();
  XEMBPRO_BROADCAST("udpcomm", "127.255.255.255", kRequest, 1, out, &length, 300);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST(BroadcastSearch, TransportThatCannotBeFoundGivesZero) {
  LogCapture log;
  char out[64] = {};
  int length = sizeof(out);
  EXPECT_EQ(XEMBPRO_BROADCAST("nosuchcomm.so", "127.255.255.255", kRequest, 1, out, &length, 100),
            0);
  EXPECT_TRUE(log.contains("Can't find nosuchcomm.so comm library"));
}

}  // namespace
}  // namespace ovx::test
