// The "LZO1" loader on arbitrary images, from memory and from a file, plus
// bufferDecrypt on arbitrary payloads with a guarded output.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/file_codec.h"
#include "runtime/lzo_buffer.h"

namespace {

const std::uint8_t kKey[] = {'k', 'e', 'y', '4', '2'};

// One file name serves the whole process. mkstemp only reserves it; the descriptor is closed
// because writeFile reopens the file by name.
const std::string& tempPath() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/ovx_fuzz_lzo_XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) std::abort();
    close(fd);
    return std::string(tmpl);
  }();
  // Registered after `path` is built, so at exit the handler runs before that string is destroyed.
  static const bool cleanup = std::atexit([] { std::remove(tempPath().c_str()); }) == 0;
  (void)cleanup;
  return path;
}

void writeFile(const std::uint8_t* data, std::size_t size) {
  // Mode "wb" truncates, so a short input keeps no bytes of a longer earlier one.
  std::FILE* f = std::fopen(tempPath().c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

void checkBufferDecrypt(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  // Capacity from 0 to 4095: bytes 0x12 and 0x34 give 0x124, which is 292.
  const std::size_t cap = static_cast<std::size_t>(data[0]) << 4 | (data[1] & 0x0F);
  std::vector<std::uint8_t> in(data + 2, data + size);
  constexpr std::size_t kGuardLen = 64;
  // The guard belongs to the same allocation, so a small overrun is found by its changed pattern,
  // not by a heap checker.
  std::vector<std::uint8_t> out(cap + kGuardLen, 0xA5);
  const int n = ovx::bufferDecrypt(in.data(), in.size(), out.data(), cap, kKey, sizeof kKey);
  // A negative result passes as a refusal, but the guard must be intact even then.
  if (n > static_cast<int>(cap)) std::abort();
  for (std::size_t i = cap; i < out.size(); ++i) {
    if (out[i] != 0xA5) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> image(data, data + size);
  // A non-zero start value proves that a failed load really sets the length to 0.
  std::size_t memLen = 99;
  std::uint8_t* fromMem = ovx::memoryDecrypt(image.data(), image.size(), &memLen, kKey, sizeof kKey);
  if (fromMem == nullptr && memLen != 0) std::abort();

  writeFile(data, size);
  std::size_t fileLen = 99;
  std::uint8_t* fromFile = ovx::fileDecrypt(tempPath().c_str(), &fileLen, kKey, sizeof kKey);
  // Both loaders agree byte for byte.
  if ((fromMem == nullptr) != (fromFile == nullptr) || memLen != fileLen) std::abort();
  if (fromMem != nullptr && memLen > 0 && std::memcmp(fromMem, fromFile, memLen) != 0) std::abort();
  // Both results are heap blocks owned by the caller; free accepts the null of a refused image.
  std::free(fromMem);
  std::free(fromFile);

  checkBufferDecrypt(data, size);
  return 0;
}
