#include "sim_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace ovx::sim {

namespace {

constexpr int kPollMs = 20;
constexpr int kWriteTimeoutMs = 10000;

speed_t speedOf(int baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B115200;
  }
}

}  // namespace

SerialLine::SerialLine() = default;

SerialLine::~SerialLine() { stop(); }

bool SerialLine::open(const std::string& path, int baud, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  termios t{};
  if (!isatty(fd) || tcgetattr(fd, &t) != 0) {
    ::close(fd);
    *error = path + " is not a serial line";
    return false;
  }
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speedOf(baud));
  cfsetospeed(&t, speedOf(baud));
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    ::close(fd);
    *error = "cannot set up " + path + ": " + std::strerror(errno);
    return false;
  }
  return adopt(fd, error);
}

bool SerialLine::adopt(int fd, std::string* error) {
  if (fd < 0) {
    *error = "no serial line";
    return false;
  }
  closeFd();
  const int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl | O_NONBLOCK);
  fd_ = fd;
  return true;
}

bool SerialLine::open(const SerialServeOptions& options, std::string* error) {
  return options.fd >= 0 ? adopt(options.fd, error) : open(options.path, options.baud, error);
}

bool SerialLine::start(SerialLoops loops, std::string* error) {
  if (fd_ < 0) {
    *error = "serial line not open";
    return false;
  }
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  loops_ = std::move(loops);
  stopping_ = false;
  ended_ = false;
  thread_ = std::thread([this] { loop(); });
  return true;
}

void SerialLine::stop() {
  stopping_ = true;
  if (wake_[1] >= 0) {
    const char x = 'x';
    [[maybe_unused]] const ssize_t w = ::write(wake_[1], &x, 1);
  }
  if (thread_.joinable()) thread_.join();
  closeFd();
  for (int& f : wake_) {
    if (f >= 0) ::close(f);
    f = -1;
  }
  ended_ = true;
}

void SerialLine::closeFd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool SerialLine::waitStop(int ms) {
  pollfd p = {wake_[0], POLLIN, 0};
  if (stopping_) return true;
  ::poll(&p, 1, ms);
  return stopping_;
}

bool SerialLine::write(const uint8_t* data, size_t n) {
  const auto start = std::chrono::steady_clock::now();
  size_t done = 0;
  while (done < n) {
    if (stopping_ || fd_ < 0) return false;
    const ssize_t w = ::write(fd_, data + done, n - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start).count();
    if (spent >= kWriteTimeoutMs) return false;
    pollfd p[2] = {{fd_, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
    ::poll(p, 2, 100);
    if ((p[0].revents & (POLLHUP | POLLERR)) != 0) return false;
  }
  return true;
}

void SerialLine::loop() {
  std::vector<uint8_t> buf(65536);
  bool open = true;
  while (open && !stopping_) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int r = ::poll(p, 2, kPollMs);
    if (r < 0 && errno != EINTR) break;
    if (stopping_) break;
    if (r > 0 && (p[0].revents & POLLIN) != 0) {
      const ssize_t n = ::read(fd_, buf.data(), buf.size());
      if (n > 0) {
        open = loops_.bytes(buf.data(), static_cast<size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        break;  // the other end closed the line
      }
    } else if (r > 0 && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      break;
    }
    if (open && loops_.idle) open = loops_.idle();
  }
  // A hang-up by the device closes the line, so that the other end sees it.
  if (!stopping_) closeFd();
  ended_ = true;
}

uint16_t serialCrc16(const uint8_t* data, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

std::string serialFrameHeader(uint8_t address, uint32_t length) {
  uint8_t h[kSerialFrameHeader] = {0xA5, 0x5A, address};
  for (int i = 0; i < 4; ++i) h[3 + i] = static_cast<uint8_t>(length >> (8 * i));
  const uint16_t c = serialCrc16(h + 2, 5);
  h[7] = static_cast<uint8_t>(c);
  h[8] = static_cast<uint8_t>(c >> 8);
  return std::string(reinterpret_cast<const char*>(h), sizeof h);
}

void appendSerialFrame(std::string* out, uint8_t address, const uint8_t* packet, size_t n) {
  out->append(serialFrameHeader(address, static_cast<uint32_t>(n)));
  out->append(reinterpret_cast<const char*>(packet), n);
  const uint16_t c = serialCrc16(packet, n);
  out->push_back(static_cast<char>(c & 0xFF));
  out->push_back(static_cast<char>(c >> 8));
}

void SerialPacketReader::feed(const uint8_t* data, size_t n) {
  buf_.append(reinterpret_cast<const char*>(data), n);
}

bool SerialPacketReader::next(uint8_t* address, std::string* packet) {
  for (;;) {
    const size_t start = buf_.find('\xA5');
    if (start == std::string::npos) {
      buf_.clear();
      return false;
    }
    if (start > 0) buf_.erase(0, start);
    if (buf_.size() < kSerialFrameHeader) return false;
    const auto* h = reinterpret_cast<const uint8_t*>(buf_.data());
    const uint32_t n = static_cast<uint32_t>(h[3]) | (static_cast<uint32_t>(h[4]) << 8) |
                       (static_cast<uint32_t>(h[5]) << 16) | (static_cast<uint32_t>(h[6]) << 24);
    const uint16_t check = static_cast<uint16_t>(h[7] | (h[8] << 8));
    if (h[1] != 0x5A || check != serialCrc16(h + 2, 5) || n == 0 || n > kSerialMaxPacket) {
      buf_.erase(0, 1);  // not a frame start
      continue;
    }
    const size_t total = kSerialFrameHeader + n + 2;
    if (buf_.size() < total) return false;
    const auto* p = h + kSerialFrameHeader;
    const uint16_t sum = static_cast<uint16_t>(p[n] | (p[n + 1] << 8));
    if (sum != serialCrc16(p, n)) {
      ++damaged_;
      buf_.erase(0, total);
      continue;
    }
    *address = h[2];
    packet->assign(reinterpret_cast<const char*>(p), n);
    buf_.erase(0, total);
    return true;
  }
}

}  // namespace ovx::sim
