// Packet checksum, header layout, code names and try counts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/exchange.h"
#include "standalone/engine/packet.h"
#include "terminal_peer.h"

namespace ovx {
namespace {

using test::Bytes;

// The bytes E8 03 form the little-endian word 0x03E8, which is 1000. With the other three words
// zero, the sum is 0x03E8 and its complement 0xFC17.
TEST(PacketChecksum, ConnectHeaderAloneIsComplementOfCommand) {
  const uint8_t packet[8] = {0xE8, 0x03, 0, 0, 0, 0, 0, 0};  // command 1000
  EXPECT_EQ(PacketChecksum(packet, 8), 0xFC17);
  EXPECT_EQ(0xFFFF - 1000, 0xFC17);
}

// A trailing 0x05 must count as 0x0005, as if a zero byte followed. Taken as a high byte it would
// add 0x0500 instead. The sum is 1005, so the checksum is 0xFC12.
TEST(PacketChecksum, OddLengthAddsLastByteAsLowByte) {
  const uint8_t even[10] = {0xE8, 0x03, 0, 0, 0, 0, 0, 0, 0x05, 0x00};
  const uint8_t odd[9] = {0xE8, 0x03, 0, 0, 0, 0, 0, 0, 0x05};
  EXPECT_EQ(PacketChecksum(odd, 9), PacketChecksum(even, 10));
  EXPECT_EQ(PacketChecksum(odd, 9), static_cast<uint16_t>(~(1000 + 5)));
}

TEST(PacketChecksum, FoldsCarriesOverLongRuns) {
  // 40,000 words of 0xFFFF push the accumulator past its top bit; the sum in
  // ones' complement stays 0xFFFF, so the checksum is 0.
  const std::vector<uint8_t> ones(80000, 0xFF);
  EXPECT_EQ(PacketChecksum(ones.data(), static_cast<int>(ones.size())), 0);
  // A fixed seed keeps the data the same in each run. The lengths mix odd and even sizes, from a
  // bare header up to 65,536 bytes.
  std::mt19937 rng(7);
  for (int len : {8, 9, 1031, 1032, 65536}) {
    Bytes b(static_cast<size_t>(len));
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    // referenceChecksum leaves out the word at offset 2. Zeroing the field makes the comparison
    // independent of whether the other side sums it.
    b[2] = b[3] = 0;
    EXPECT_EQ(PacketChecksum(b.data(), len), test::referenceChecksum(b)) << len;
  }
}

// Nothing is summed, so the result is the complement of 0. The null pointer goes with length 0 and
// must not be read.
TEST(PacketChecksum, EmptyRunIsAllOnes) { EXPECT_EQ(PacketChecksum(nullptr, 0), 0xFFFF); }

TEST(Packet, BuildLaysOutHeaderLittleEndianAndStoresChecksum) {
  uint8_t out[16] = {};
  const uint8_t data[3] = {0x61, 0x62, 0x63};
  // The returned 11 is the packet size, 8 header bytes plus 3 of data. The 11 given to
  // terminalPacket below is a different thing: the number of the command.
  ASSERT_EQ(buildPacket(out, sizeof out, CMD_OPTIONS_RRQ, 0x1234, 0xBEEF, data, 3), 11);
  const Bytes got(out, out + 11);
  EXPECT_EQ(got, test::terminalPacket(11, 0x1234, 0xBEEF, {0x61, 0x62, 0x63}));
  EXPECT_EQ(out[4], 0x34);
  EXPECT_EQ(out[7], 0xBE);
  EXPECT_TRUE(packetChecksumValid(out, 11));
  const _CmdHdr_ h = readCmdHdr(out);
  EXPECT_EQ(h.command, CMD_OPTIONS_RRQ);
  EXPECT_EQ(h.sessionId, 0x1234);
  EXPECT_EQ(h.replyId, 0xBEEF);
}

// The limit is exact: 8 + 8 bytes fill the 16-byte buffer, while 8 + 9 do not fit. A buffer
// smaller than the header is refused even without data, and so is a null data pointer with a
// length above 0.
TEST(Packet, BuildRefusesWhatDoesNotFit) {
  uint8_t out[16];
  const uint8_t data[9] = {};
  EXPECT_EQ(buildPacket(out, 16, 1, 0, 0, data, 8), 16);
  EXPECT_EQ(buildPacket(out, 16, 1, 0, 0, data, 9), -1);
  EXPECT_EQ(buildPacket(out, 7, 1, 0, 0, nullptr, 0), -1);
  EXPECT_EQ(buildPacket(out, 16, 1, 0, 0, nullptr, 1), -1);
}

TEST(Packet, ChecksumCheckRejectsDamageAndShortPackets) {
  Bytes p = test::terminalPacket(CMD_ACK_OK, 7, 3, {1, 2, 3, 4, 5});
  EXPECT_TRUE(packetChecksumValid(p.data(), static_cast<int>(p.size())));
  // Flipping one bit changes the 16-bit sum by 0x10 or 0x1000, which folding cannot hide. The loop
  // also hits the stored checksum and the unpaired last byte, as the packet is 13 bytes long.
  for (size_t i = 0; i < p.size(); ++i) {
    Bytes bad = p;
    bad[i] ^= 0x10;
    EXPECT_FALSE(packetChecksumValid(bad.data(), static_cast<int>(bad.size()))) << i;
  }
  EXPECT_FALSE(packetChecksumValid(p.data(), 7));
  EXPECT_FALSE(packetChecksumValid(nullptr, 8));
}

// Codes without a name come back as decimal text, including gaps close to named ones such as 2017
// and 65520.
TEST(CmdName, ListedCodesAndNumbers) {
  const std::pair<uint16_t, const char*> cases[] = {
      {7, "CMD_DB_RRQ"},          {69, "CMD_GET_PINWIDTH"},       {500, "CMD_REG_EVENT"},
      {1000, "CMD_CONNECT"},      {1102, "CMD_AUTH"},             {1504, "CMD_READ_DATA"},
      {2000, "CMD_ACK_OK"},       {2005, "CMD_ACK_UNAUTH"},       {0xFFFF, "CMD_ACK_UNKNOWN"},
      {0xFFFE, "CMD_ACK_NO"},     {0xFFFD, "CMD_ACK_ERROR_CMD"},  {0xFFFC, "CMD_ACK_ERROR_INIT"},
      {0xFFFB, "CMD_ACK_ERROR_DATA"}, {4242, "4242"},             {0, "0"},
      {119, "119"},               {2017, "2017"},                 {65520, "65520"},
  };
  for (const auto& c : cases) EXPECT_STREQ(GetCmdName(c.first), c.second) << c.first;
}

// GetCmdName returns a pointer to text, so a number buffer shared between threads could be
// overwritten before it is compared. Thread t asks for 3100 + t * 10000 plus 0 to 6; the ranges do
// not overlap, so foreign text shows as a mismatch.
TEST(CmdName, NumbersOfConcurrentThreadsStayTheirOwn) {
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &mismatches] {
      for (int i = 0; i < 2000; ++i) {
        const uint16_t code = static_cast<uint16_t>(3100 + t * 10000 + i % 7);
        const std::string want = std::to_string(code);
        // Each thread counts in its own element and the vector is read after the joins, so no lock
        // is needed.
        if (want != GetCmdName(code)) ++mismatches[static_cast<size_t>(t)];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// A time-out of 0 means a single try. Otherwise the count depends on the command and on the reply
// capacity: CMD_GET_VERSION gets 4 tries with room for a reply and 2 without.
TEST(TryCounts, RetryingExchange) {
  struct Case {
    uint16_t command;
    int capacity;
    int timeout;
    int tries;
  };
  const Case cases[] = {
      {CMD_CONNECT, 200, 1000, 1}, {CMD_EXIT, 200, 1000, 1}, {3003, 200, 1000, 2},
      {3008, 0, 1000, 2},          {3009, 200, 1000, 4},     {CMD_GET_VERSION, 200, 1000, 4},
      {CMD_GET_VERSION, 0, 1000, 2}, {CMD_GET_VERSION, 200, 0, 1}, {3005, 200, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sendCmdRetryTries(c.command, c.capacity, c.timeout), c.tries) << c.command;
}

// The unwaited send has its own table: CMD_CONNECT gets two tries here but one in the retrying
// exchange.
TEST(TryCounts, UnwaitedSend) {
  EXPECT_EQ(sendCmdNoWaitTries(CMD_CONNECT, 1000), 2);
  EXPECT_EQ(sendCmdNoWaitTries(CMD_EXIT, 1000), 1);
  EXPECT_EQ(sendCmdNoWaitTries(CMD_DATA, 1000), 4);
  EXPECT_EQ(sendCmdNoWaitTries(CMD_CONNECT, 0), 1);
}

// Checks both edges of the special range, 3003 to 3008 inclusive. This matches the counts above,
// where 3003 gets 2 tries and 3009 gets 4.
TEST(Codes, NeverRepeatedAndSpecialRetryRanges) {
  for (uint16_t c : {1001, 1004, 1007, 16, 17}) EXPECT_TRUE(isNeverRepeatedCommand(c)) << c;
  for (uint16_t c : {1000, 1008, 15, 18}) EXPECT_FALSE(isNeverRepeatedCommand(c)) << c;
  EXPECT_FALSE(isSpecialRetryCommand(3002));
  EXPECT_TRUE(isSpecialRetryCommand(3003));
  EXPECT_TRUE(isSpecialRetryCommand(3008));
  EXPECT_FALSE(isSpecialRetryCommand(3009));
}

}  // namespace
}  // namespace ovx
