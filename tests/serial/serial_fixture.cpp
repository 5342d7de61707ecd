#include "serial/serial_fixture.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace ovx::test::serial {

PtyPair::PtyPair() {
  termios raw{};
  cfmakeraw(&raw);
  char name[128] = {};
  int m = -1, s = -1;
  if (openpty(&m, &s, name, &raw, nullptr) != 0) return;
  fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
  fcntl(m, F_SETFD, FD_CLOEXEC);
  fcntl(s, F_SETFD, FD_CLOEXEC);
  master_ = m;
  slave_ = s;
  path_ = name;
}

PtyPair::~PtyPair() {
  closeMaster();
  if (slave_ >= 0) ::close(slave_);
}

int PtyPair::releaseMaster() {
  const int m = master_;
  master_ = -1;
  return m;
}

void PtyPair::closeMaster() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

bool PtyPair::write(const Bytes& bytes, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= until) return false;
    pollfd p = {master_, POLLOUT, 0};
    ::poll(&p, 1, 20);
  }
  return true;
}

Bytes PtyPair::read(size_t n, int timeoutMs) {
  Bytes out;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  uint8_t buf[4096];
  while (out.size() < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p = {master_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t r = ::read(master_, buf, std::min(sizeof buf, n - out.size()));
    if (r > 0) out.insert(out.end(), buf, buf + r);
    else if (r == 0 || (errno != EAGAIN && errno != EINTR)) break;
  }
  return out;
}

void* openLibrary(const char* fileName) {
  const std::string path = std::string(OVX_BINARY_DIR) + "/lib/" + fileName;
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

uint16_t crc16Arc(const uint8_t* data, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k)
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

Bytes dornFrame(uint8_t address, uint8_t command, const Bytes& payload) {
  Bytes f = {0xAA, address, command, static_cast<uint8_t>(payload.size()),
             static_cast<uint8_t>(payload.size() >> 8)};
  f.insert(f.end(), payload.begin(), payload.end());
  const uint16_t crc = crc16Arc(f.data() + 1, payload.size() + 4);
  f.push_back(static_cast<uint8_t>(crc));
  f.push_back(static_cast<uint8_t>(crc >> 8));
  f.push_back(0x55);
  return f;
}

Bytes serialFrame(uint8_t address, const Bytes& packet) {
  const uint32_t n = static_cast<uint32_t>(packet.size());
  Bytes f = {0xA5, 0x5A, address, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
             static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
  const uint16_t h = crc16Arc(f.data() + 2, 5);
  f.push_back(static_cast<uint8_t>(h));
  f.push_back(static_cast<uint8_t>(h >> 8));
  f.insert(f.end(), packet.begin(), packet.end());
  const uint16_t c = crc16Arc(packet.data(), packet.size());
  f.push_back(static_cast<uint8_t>(c));
  f.push_back(static_cast<uint8_t>(c >> 8));
  return f;
}

Bytes patternBytes(size_t n, uint32_t seed) {
  Bytes b(n);
  uint32_t x = seed;
  for (auto& v : b) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(x >> 24);
  }
  return b;
}

}  // namespace ovx::test::serial
