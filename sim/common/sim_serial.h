// A serial line for the simulators: a tty or pseudo-terminal opened by path
// (raw 8N1, O_NOCTTY) or handed over as a descriptor (the master side of a
// pseudo-terminal pair in tests), served by one thread. The device's
// handler gets the bytes as they come and writes its answers; it can hang
// up the line (the other end then sees the line closed). stop() ends every
// wait at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace ovx::sim {

// Where a simulator's serial line is, and the device's address on it.
struct SerialServeOptions {
  std::string path;  // a tty or pseudo-terminal to open, or
  int fd = -1;       // a descriptor to take over (closed with the line)
  int baud = 115200;
  uint8_t busAddress = 0;  // 0: answer every frame
};

struct SerialLoops {
  // Bytes from the line; false when the device hangs up.
  std::function<bool(const uint8_t* data, size_t n)> bytes;
  // Called about every 20 ms and after each read (queued events); false
  // hangs up.
  std::function<bool()> idle;
};

class SerialLine {
 public:
  SerialLine();
  ~SerialLine();
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // Opens a terminal device (raw, 8N1, `baud`). False with a reason.
  bool open(const std::string& path, int baud, std::string* error);
  // Takes over `fd` (closed with the line).
  bool adopt(int fd, std::string* error);
  // The descriptor of `options` when it has one, else its path.
  bool open(const SerialServeOptions& options, std::string* error);
  bool start(SerialLoops loops, std::string* error);
  void stop();

  // From the handlers: every byte, within 10 s; false when the line failed.
  bool write(const uint8_t* data, size_t n);
  // Sleeps up to `ms`; true when the line is stopping.
  bool waitStop(int ms);
  // True once the line hung up (either end) or stopped.
  bool ended() const { return ended_; }

 private:
  void loop();
  void closeFd();

  SerialLoops loops_;
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

// The terminal packets' serial framing, the simulator's own copy (the
// library's is in src/serial/packet_frame.h; README there):
// A5 5A, bus address, u32 length, CRC-16/ARC of those 5 bytes, the packet,
// CRC-16/ARC of the packet; CRCs low byte first.
constexpr size_t kSerialFrameHeader = 9;
constexpr uint32_t kSerialMaxPacket = 1u << 20;

uint16_t serialCrc16(const uint8_t* data, size_t n);
std::string serialFrameHeader(uint8_t address, uint32_t length);  // 9 bytes
void appendSerialFrame(std::string* out, uint8_t address, const uint8_t* packet, size_t n);

// Finds frames in a byte stream: noise and damaged frames are skipped.
class SerialPacketReader {
 public:
  void feed(const uint8_t* data, size_t n);
  // The next whole frame with a good check; false when none is complete.
  bool next(uint8_t* address, std::string* packet);
  size_t damaged() const { return damaged_; }

 private:
  std::string buf_;
  size_t damaged_ = 0;
};

}  // namespace ovx::sim
