// Pseudo-terminal pairs for the serial tests: the client's comm library
// opens the slave by its path, the simulator (or a raw peer) serves the
// master. Both ends raw, so the line carries bytes unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovx::test::serial {

using Bytes = std::vector<uint8_t>;

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0; }
  const std::string& path() const { return path_; }  // the slave, for the library
  int master() const { return master_; }
  // Hands the master to a simulator (it closes it); the pair forgets it.
  int releaseMaster();
  void closeMaster();

  // Raw peer on the master: every byte within `timeoutMs`.
  bool write(const Bytes& bytes, int timeoutMs = 2000);
  // Reads until `n` bytes came or `timeoutMs` passed.
  Bytes read(size_t n, int timeoutMs);

 private:
  int master_ = -1;
  int slave_ = -1;  // held so the master stays usable until the pair goes
  std::string path_;
};

// The library in lib/ beside libovx.so, loaded by path for direct calls.
void* openLibrary(const char* fileName);

uint16_t crc16Arc(const uint8_t* data, size_t n);
// A Dorn frame with `address` as its second byte.
Bytes dornFrame(uint8_t address, uint8_t command, const Bytes& payload);
// A terminal packet in the serial framing.
Bytes serialFrame(uint8_t address, const Bytes& packet);
// Pseudo-random bytes.
Bytes patternBytes(size_t n, uint32_t seed);

}  // namespace ovx::test::serial
