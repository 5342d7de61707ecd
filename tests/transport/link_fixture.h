// Helpers for the transport tests: Dorn frames and link parameters built by
// hand, the loopback peers from support/, and a TCP module link to a
// loopback peer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>

#include "ovx/comm.h"
#include "support/loopback_peer.h"
#include "transport/link_policy.h"

namespace ovx::test {

using Clock = std::chrono::steady_clock;

// CRC-16/ARC computed bit by bit, independent of the library's table.
uint16_t referenceCrc16(const uint8_t* data, size_t len);
// A Dorn frame built by hand: AA 01 cmd L payload CRC 55.
Bytes dornFrame(uint8_t command, const Bytes& payload);

ST_COMM_PARAMS linkParams(int32_t packageSize, int32_t timeoutMs, uint16_t flags = 0);

// The engines' link policies as these tests state them: Dorn frames with
// command 1 or 118 and terminal packets with command 1102 are never dumped;
// an event packet (command 500) from a host other than the peer is dropped.
LinkPolicy enginePolicy();
// Sets enginePolicy() on a TCP or UDP module handle.
void applyEnginePolicy(void* handle);

// Local port of the socket inside a TCP or UDP module handle.
uint16_t linkLocalPort(void* handle);

long msSince(Clock::time_point t);

// Runs `read` while another thread calls `stop` after `stopAfterMs`.
struct StoppedRead {
  int result;  // what `read` returned
  long lagMs;  // from the stop to the read's return
};
StoppedRead readStoppedFromAnotherThread(const std::function<int()>& read,
                                         const std::function<void()>& stop,
                                         int stopAfterMs = 200);

// A TCP module link to a loopback peer, opened by open() and closed after
// the test.
class TcpLinkTest : public ::testing::Test {
 protected:
  void open(int32_t packageSize = 5120, int32_t timeoutMs = 1000);
  void TearDown() override;

  TcpPeer peer_;
  void* handle_ = nullptr;
};

}  // namespace ovx::test
