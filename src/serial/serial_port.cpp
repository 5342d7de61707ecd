#include "serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/log.h"
#include "runtime/mono_clock.h"

namespace ovx::serial {

namespace {

struct BaudEntry {
  int baud;
  speed_t speed;
};

constexpr BaudEntry kBauds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},
#ifdef B57600
    {57600, B57600},
#endif
#ifdef B115200
    {115200, B115200},
#endif
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1152000
    {1152000, B1152000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
#ifdef B2500000
    {2500000, B2500000},
#endif
#ifdef B3000000
    {3000000, B3000000},
#endif
#ifdef B3500000
    {3500000, B3500000},
#endif
#ifdef B4000000
    {4000000, B4000000},
#endif
};

// Raw 8N1 at `speed`; flow control only when the flags ask for it.
bool setRaw(int fd, speed_t speed, uint16_t flags) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  if ((flags & kFlagRtsCts) != 0) t.c_cflag |= CRTSCTS;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  if ((flags & kFlagXonXoff) != 0) t.c_iflag |= IXON | IXOFF;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0) return false;
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

// The driver may take the settings and still run another rate.
bool speedTaken(int fd, speed_t speed) {
  termios t{};
  return tcgetattr(fd, &t) == 0 && cfgetospeed(&t) == speed && cfgetispeed(&t) == speed;
}

}  // namespace

bool baudConstant(int baud, unsigned* speed) {
  for (const BaudEntry& e : kBauds) {
    if (e.baud == baud) {
      *speed = static_cast<unsigned>(e.speed);
      return true;
    }
  }
  return false;
}

SerialPort::~SerialPort() { close(); }

int SerialPort::open(const char* path, int baud, uint16_t flags) {
  close();
  if (path == nullptr || path[0] == '\0') {
    OVX_LOGE("serial: no device path given\n");
    return kSerialOpenFailed;
  }
  unsigned speed = 0;
  if (!baudConstant(baud, &speed)) {
    OVX_LOGE("serial: baud rate %d is not supported by this system\n", baud);
    return kSerialBadBaud;
  }
  // Non-blocking, so that a line without carrier does not hold the open.
  const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    OVX_LOGE("serial: cannot open %s: %s\n", path, std::strerror(errno));
    return kSerialOpenFailed;
  }
  if (!isatty(fd)) {
    OVX_LOGE("serial: %s is not a serial line\n", path);
    ::close(fd);
    return kSerialNotALine;
  }
  if (!setRaw(fd, static_cast<speed_t>(speed), flags) ||
      !speedTaken(fd, static_cast<speed_t>(speed))) {
    OVX_LOGE("serial: %s does not take %d baud: %s\n", path, baud,
             errno != 0 ? std::strerror(errno) : "setting not kept");
    ::close(fd);
    return kSerialBadBaud;
  }
  // One user of the line at a time (privileged processes are not held back).
  ioctl(fd, TIOCEXCL);
  tcflush(fd, TCIOFLUSH);
  const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    OVX_LOGE("serial: no wake-up descriptor: %s\n", std::strerror(errno));
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    return kSerialOpenFailed;
  }
  fd_ = fd;
  wake_ = wake;
  stop_.store(false, std::memory_order_release);
  return 0;
}

void SerialPort::close() {
  if (fd_ >= 0) {
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }
  if (wake_ >= 0) ::close(wake_);
  fd_ = wake_ = -1;
}

void SerialPort::requestStop() {
  stop_.store(true, std::memory_order_release);
  if (wake_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t w = ::write(wake_, &one, sizeof one);
  }
}

void SerialPort::clearStop() {
  stop_.store(false, std::memory_order_release);
  if (wake_ >= 0) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t r = ::read(wake_, &count, sizeof count);
  }
}

int SerialPort::wait(short events, int waitMs) {
  if (fd_ < 0) return kSerialLinkLost;
  if (stopRequested()) return 0;
  pollfd p[2] = {{fd_, events, 0}, {wake_, POLLIN, 0}};
  const TickTimer timer;
  for (;;) {
    const int left = waitMs <= 0 ? 0 : timer.remaining(waitMs);
    const int r = ::poll(p, 2, left);
    if (r < 0 && errno == EINTR) {
      if (left == 0) return 0;
      continue;
    }
    if (r < 0) return kSerialLinkLost;
    if (r == 0) return 0;
    if (stopRequested()) return 0;
    const bool hangUp = (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (hangUp && (p[0].revents & POLLIN) == 0) return kSerialLinkLost;
    if ((p[0].revents & events) != 0) return hangUp ? 2 : 1;
    // Only the wake-up descriptor: a stale wake-up after a cleared stop.
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t rr = ::read(wake_, &count, sizeof count);
    if (left == 0) return 0;
  }
}

int SerialPort::readSome(uint8_t* dst, size_t n, int waitMs) {
  if (n == 0) return 0;
  const TickTimer timer;
  bool waited = false, hungUp = false;
  for (;;) {
    // In raw mode (VMIN 0) a read of an idle line gives 0, not an error:
    // the line's end shows as a hang-up in poll, or as EIO.
    const ssize_t r = fd_ >= 0 ? ::read(fd_, dst, n) : -1;
    if (r > 0) return static_cast<int>(r);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return kSerialLinkLost;  // EIO, ENODEV
    if (hungUp) return kSerialLinkLost;
    const int left = timer.remaining(waitMs);
    if (waited && left == 0) return 0;
    const int w = wait(POLLIN, left);
    if (w <= 0) return w;
    hungUp = w == 2;
    waited = true;
  }
}

int SerialPort::writeAll(const uint8_t* data, size_t n, int timeoutMs) {
  const TickTimer timer;
  size_t done = 0;
  while (done < n) {
    const ssize_t w = fd_ >= 0 ? ::write(fd_, data + done, n - done) : -1;
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return kSerialLinkLost;
    const int left = timer.remaining(timeoutMs);
    if (left == 0) {
      OVX_LOGE("serial: write of %zu bytes did not complete (%zu sent)\n", n, done);
      return kSerialSendFailed;
    }
    // A stop request does not cut a frame: only the time-out ends a write.
    pollfd p = {fd_, POLLOUT, 0};
    const int r = ::poll(&p, 1, std::min(left, 100));
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return kSerialLinkLost;
  }
  return static_cast<int>(n);
}

void SerialPort::discardInput() {
  if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
}

int LineInput::want(size_t k, const TickTimer& timer, int timeoutMs) {
  k = std::min(k, kCapacity);
  while (size() < k) {
    if (pos_ > 0) {
      std::memmove(buf_, buf_ + pos_, size());
      end_ -= pos_;
      pos_ = 0;
    }
    const int left = timer.remaining(timeoutMs);
    const int r = port_->readSome(buf_ + end_, kCapacity - end_, left);
    if (r < 0) return r;
    if (r == 0) return 0;
    end_ += static_cast<size_t>(r);
  }
  return 1;
}

void LineInput::consume(size_t n) {
  pos_ += std::min(n, size());
  if (pos_ == end_) pos_ = end_ = 0;
}

int LineInput::take(uint8_t* dst, size_t n, const TickTimer& timer, int timeoutMs, size_t* got) {
  size_t have = std::min(n, size());
  std::memcpy(dst, data(), have);
  consume(have);
  while (have < n) {
    // Straight into the destination, never more than is missing.
    const int r = port_->readSome(dst + have, n - have, timer.remaining(timeoutMs));
    if (r < 0 || r == 0) {
      if (got != nullptr) *got = have;
      return r;
    }
    have += static_cast<size_t>(r);
  }
  if (got != nullptr) *got = have;
  return 1;
}

int LineInput::skip(size_t n, const TickTimer& timer, int timeoutMs) {
  size_t left = n;
  const size_t held = std::min(left, size());
  consume(held);
  left -= held;
  uint8_t scratch[512];
  while (left > 0) {
    const int r = port_->readSome(scratch, std::min(left, sizeof scratch),
                                  timer.remaining(timeoutMs));
    if (r <= 0) return r;
    left -= static_cast<size_t>(r);
  }
  return 1;
}

}  // namespace ovx::serial
