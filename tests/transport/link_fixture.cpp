/*
 * Builds frames, link parameters and stop timings for the transport tests, so expected bytes come
 * from here and not from the library being tested. dornFrame lays out a frame and seals it with
 * referenceCrc16, while linkParams sets the matching head and tail bytes. TcpLinkTest joins a
 * module handle to its loopback peer. The helpers that take a bare handle work on links that are
 * already open.
 */
#include "link_fixture.h"

#include <thread>

#include "transport/comm_link.h"

namespace ovx::test {

// Works on the low bit first with the reflected polynomial 0xA001, starting from 0, so an empty
// range gives 0.
uint16_t referenceCrc16(const uint8_t* data, size_t len) {
  uint16_t crc = 0;
  for (size_t i = 0; i < len; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

Bytes dornFrame(uint8_t command, const Bytes& payload) {
  Bytes f = {0xAA, 0x01, command, static_cast<uint8_t>(payload.size()),
             static_cast<uint8_t>(payload.size() >> 8)};
  f.insert(f.end(), payload.begin(), payload.end());
  // The CRC skips the 0xAA head and runs from the version byte to the payload's end. With five
  // payload bytes f holds 10 here, 9 are summed, and the finished frame has 13.
  const uint16_t crc = referenceCrc16(f.data() + 1, f.size() - 1);
  f.push_back(static_cast<uint8_t>(crc));
  f.push_back(static_cast<uint8_t>(crc >> 8));
  f.push_back(0x55);
  return f;
}

ST_COMM_PARAMS linkParams(int32_t packageSize, int32_t timeoutMs, uint16_t flags) {
  ST_COMM_PARAMS p{};
  p.header = 0xAA;
  p.tail = 0x55;
  p.flags = flags;
  p.timeout = timeoutMs;
  p.PackageSize = packageSize;
  return p;
}

namespace {

uint16_t u16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

LinkPolicy enginePolicy() {
  LinkPolicy p;
  p.frameDumpable = [](int command) { return command != 1 && command != 118; };
  // A packet under two bytes has no whole command to compare, so it passes; the length test must
  // come first to keep u16At inside the packet.
  p.packetDumpable = [](const uint8_t* packet, int length) {
    return length < 2 || u16At(packet) != 1102;
  };
  p.acceptForeign = [](const uint8_t* packet, int length) {
    return length < 2 || u16At(packet) != 500;
  };
  return p;
}

void applyEnginePolicy(void* handle) {
  const LinkPolicy p = enginePolicy();
  setCommLinkPolicy(handle, &p);
}

uint16_t linkLocalPort(void* handle) {
  auto* link = static_cast<CommLink*>(handle);
  return localPort(link->socket->GetSocketDescriptor());
}

long msSince(Clock::time_point t) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

StoppedRead readStoppedFromAnotherThread(const std::function<int()>& read,
                                         const std::function<void()>& stop, int stopAfterMs) {
  Clock::time_point stopAt;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
    stopAt = Clock::now();
    stop();
  });
  const int result = read();
  const auto returnedAt = Clock::now();
  // The join must precede the use of stopAt, which the other thread writes. The lag is negative
  // when the read returned before the stop.
  stopper.join();
  const long lag = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(returnedAt - stopAt).count());
  return {result, lag};
}

void TcpLinkTest::open(int32_t packageSize, int32_t timeoutMs) {
  ST_COMM_PARAMS params = linkParams(packageSize, timeoutMs);
  handle_ = tcpcomm_INIT(&params, "127.0.0.1", peer_.port(), 0);
  ASSERT_NE(handle_, nullptr);
  ASSERT_TRUE(peer_.accept());
}

void TcpLinkTest::TearDown() { tcpcomm_CLOSE(handle_); }

}  // namespace ovx::test
