// Shared by the file, firmware, backup and batch tests: a scratch folder
// removed at the end, whole-file reads and writes, and containers built
// with the simulator's own checksum.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "terminal_codec.h"

namespace ovx::test {

using Bytes = std::vector<uint8_t>;

inline Bytes patternBytes(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 37 + (i >> 8));
  return b;
}

inline std::string hexOf(const uint8_t* p, size_t n) {
  static const char d[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(d[p[i] >> 4]);
    s.push_back(d[p[i] & 15]);
  }
  return s;
}

// The checksum a container declares, by the terminal's own codec.
inline uint16_t containerSum(const Bytes& b) {
  return sim::term::packetChecksum(b.data(), b.size());
}

// Length and checksum lines and the payload in numbered lines of `perLine`
// bytes.
inline std::string containerBody(const Bytes& payload, size_t perLine = 200,
                                 const std::string& eol = "\n") {
  std::string s = "FirmwareLength=" + std::to_string(payload.size()) + eol +
                  "FirmwareCheckSum=" + std::to_string(containerSum(payload)) + eol;
  for (size_t at = 0, i = 0; at < payload.size(); at += perLine, ++i)
    s += "Data" + std::to_string(i) + "=" +
         hexOf(payload.data() + at, std::min(perLine, payload.size() - at)) + eol;
  return s;
}

// The parameters of each read of `command`, sent direct or inside the
// buffered-copy query (after its flag and command word).
inline std::vector<Bytes> readParameters(const sim::TerminalSim& sim, uint16_t command) {
  std::vector<Bytes> out;
  for (const auto& p : sim.packets()) {
    if (p.link == sim::TerminalLink::Search) continue;
    if (p.command == command) out.push_back(p.data);
    if (p.command == 1503 && p.data.size() >= 3 && (p.data[1] | p.data[2] << 8) == command)
      out.emplace_back(p.data.begin() + 3, p.data.end());
  }
  return out;
}

class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/ovx-files-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "";
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline void writeBytes(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline bool readBytes(const std::string& path, Bytes* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace ovx::test
