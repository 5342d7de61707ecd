// One serial line opened from a device path: raw 8N1 termios at a given
// baud rate, bounded reads and writes that end at a time-out, at a stop
// request from another thread, or when the line hangs up (the adapter was
// unplugged, the other end of a pseudo-terminal closed).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/mono_clock.h"

namespace ovx::serial {

// Results of the module (negative; 0 is "nothing in time").
enum SerialResult : int {
  kSerialLinkLost = -308,       // the line hung up or failed
  kSerialSendFailed = -1,       // a write did not complete within the time-out
  kSerialTooLarge = -110,       // frame or packet would not fit the send buffer
  kSerialFrameTooLong = -111,   // announced frame longer than the receive buffer
  kSerialPayloadTooLong = -112, // stored in the length out-parameter only
  kSerialBadFrame = -117,       // a frame did not complete within the time-out
  kSerialBadCrc = -9,
  // Open failures, answered by EMBUDP_ERROR.
  kSerialOpenFailed = -320,     // the device did not open
  kSerialNotALine = -321,       // the path is not a terminal device
  kSerialBadBaud = -322,        // baud rate not supported by the system or device
  kSerialBadAddress = -323,     // bus address outside 1..255
};

constexpr int kDefaultBaud = 115200;

// Flow control a caller may ask for in ST_COMM_PARAMS flags (bit 0 is the
// dump flag); without them the line runs without flow control.
constexpr uint16_t kFlagRtsCts = 0x0002;
constexpr uint16_t kFlagXonXoff = 0x0004;

// The termios speed constant of `baud`; false when the system has none.
bool baudConstant(int baud, unsigned* speed);

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens `path` (O_NOCTTY, never a controlling terminal) and sets it up.
  // Returns 0 or one of the open failures (logged at error level).
  int open(const char* path, int baud, uint16_t flags);
  void close();

  // Makes pending and later waits give up until clearStop().
  void requestStop();
  void clearStop();
  bool stopRequested() const { return stop_.load(std::memory_order_acquire); }

  // Reads what is there, up to `n` bytes, waiting at most `waitMs`: the
  // count, 0 when nothing came (time-out or stop), kSerialLinkLost.
  int readSome(uint8_t* dst, size_t n, int waitMs);
  // Writes all `n` bytes within `timeoutMs`: n, kSerialSendFailed on
  // time-out, kSerialLinkLost.
  int writeAll(const uint8_t* data, size_t n, int timeoutMs);
  // Throws away input the line holds.
  void discardInput();

  int fd() const { return fd_; }

 private:
  // 1 readable/writable (2: and the line hung up), 0 not in time or
  // stopped, kSerialLinkLost.
  int wait(short events, int waitMs);

  int fd_ = -1;
  int wake_ = -1;  // eventfd written by requestStop()
  std::atomic<bool> stop_{false};
};

// Bytes of a serial line read ahead of what a frame parser consumed: lets
// the parsers look at a header, and step one byte on when it is noise.
class LineInput {
 public:
  explicit LineInput(SerialPort* port) : port_(port) {}

  // Waits until `k` bytes (k <= kCapacity) are held or `timer` has run
  // `timeoutMs`. 1, 0 (time-out or stop), kSerialLinkLost.
  int want(size_t k, const TickTimer& timer, int timeoutMs);
  const uint8_t* data() const { return buf_ + pos_; }
  size_t size() const { return end_ - pos_; }
  void consume(size_t n);
  // Moves exactly `n` bytes into `dst` (held ones first), by the same
  // deadline. 1, 0 (time-out or stop; `*got` says how many came),
  // kSerialLinkLost.
  int take(uint8_t* dst, size_t n, const TickTimer& timer, int timeoutMs, size_t* got);
  // Drops `n` bytes of the line by the same deadline (same results).
  int skip(size_t n, const TickTimer& timer, int timeoutMs);
  void clear() { pos_ = end_ = 0; }

  static constexpr size_t kCapacity = 4096;

 private:
  SerialPort* port_;
  uint8_t buf_[kCapacity];
  size_t pos_ = 0, end_ = 0;
};

}  // namespace ovx::serial
