// The TCP and UDP modules' flush: what the link holds already is dropped at
// once, what comes after it is read as usual, and an empty link costs no wait.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link_fixture.h"
#include "ovx/comm.h"
#include "transport/tcp_module.h"
#include "transport/udp_module.h"

namespace {

using ovx::test::Bytes;
using ovx::test::Clock;
using ovx::test::dornFrame;
using ovx::test::msSince;

// Reads one frame; its command, or -1 when none came.
int readCommand(void* handle, int (*readCmd)(void*, int*, unsigned char*, int*, int),
                int timeoutMs) {
  int command = -1;
  unsigned char buf[64] = {};
  int length = sizeof buf;
  if (readCmd(handle, &command, buf, &length, timeoutMs) <= 0) return -1;
  return command;
}

TEST(LinkFlush, TcpDropsWaitingBytesAndKeepsWhatComesAfter) {
  ovx::test::TcpPeer peer;
  ST_COMM_PARAMS params = ovx::test::linkParams(5120, 1000);
  void* h = ovx::tcpcommInit(&params, "127.0.0.1", peer.port(), 0);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(peer.accept());

  // Nothing waiting: no wait either.
  auto t0 = Clock::now();
  ovx::tcpcommFlush(h);
  EXPECT_LT(msSince(t0), 100);

  // Two whole frames and the head of a third, all already on the link.
  Bytes waiting = dornFrame(200, {1, 2, 3});
  const Bytes second = dornFrame(201, Bytes(3000, 0x44));
  waiting.insert(waiting.end(), second.begin(), second.end());
  waiting.insert(waiting.end(), {0xAA, 0x01, 0xC8});
  ASSERT_TRUE(peer.send(waiting));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  t0 = Clock::now();
  ovx::tcpcommFlush(h);
  EXPECT_LT(msSince(t0), 100);
  EXPECT_EQ(readCommand(h, ovx::tcpcommReadCmd, 150), -1) << "nothing left of them";

  ASSERT_TRUE(peer.send(dornFrame(205, {9})));
  EXPECT_EQ(readCommand(h, ovx::tcpcommReadCmd, 1000), 205);
  ovx::tcpcommClose(h);
}

TEST(LinkFlush, UdpDropsWaitingDatagramsAndKeepsWhatComesAfter) {
  ovx::test::UdpPeer peer;
  ST_COMM_PARAMS params = ovx::test::linkParams(2048, 1000);
  void* h = ovx::udpcommInit(&params, "127.0.0.1", peer.port(), 0);
  ASSERT_NE(h, nullptr);
  // The peer learns the module's port from a first datagram.
  ASSERT_GT(ovx::udpcommSendCmd(h, 4, nullptr, 0, nullptr), 0);
  ASSERT_FALSE(peer.receive().empty());

  auto t0 = Clock::now();
  ovx::udpcommFlush(h);
  EXPECT_LT(msSince(t0), 100);

  for (uint8_t c : {200, 201, 206}) ASSERT_TRUE(peer.reply(dornFrame(c, {c})));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  t0 = Clock::now();
  ovx::udpcommFlush(h);
  EXPECT_LT(msSince(t0), 100);
  EXPECT_EQ(readCommand(h, ovx::udpcommReadCmd, 150), -1) << "nothing left of them";

  ASSERT_TRUE(peer.reply(dornFrame(205, {9})));
  EXPECT_EQ(readCommand(h, ovx::udpcommReadCmd, 1000), 205);
  ovx::udpcommClose(h);
}

}  // namespace
