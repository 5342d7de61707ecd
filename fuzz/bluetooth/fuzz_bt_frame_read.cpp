// Feeds fuzz bytes to the Bluetooth module's frame read through a fake
// bridge. Byte 0 holds flags (bit 0 dump, bit 1 capture the log so every
// line is formatted, bit 2 a drained script reports a lost link instead of
// silence, bit 3 no command and length out-parameters), byte 1 the caller's buffer size, byte 2 the PackageSize, byte 3
// the number of reads (1-4). The rest is the bridge's script: chunks, each
// a control byte then data. Control 0xFF: the link is lost; 0xFE: nothing
// this time; 0xFD: the bridge claims more than asked; otherwise up to that
// many bytes follow and are handed out across as many reads as it takes.
// Caller buffers are exact-size heap blocks; results are checked against
// them. Time-outs are a few milliseconds so each run stays fast.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#if defined(OVX_HAVE_ANDROID_LOG)
#include <android/log.h>
#endif

#include "ovx/comm.h"
#include "ovx/comm_bluetooth.h"
#include "runtime/log.h"
#include "transport/bt_bridge.h"

namespace {

constexpr int kTimeoutMs = 1;

class ScriptBridge : public ovx::BtBridge {
 public:
  void load(const uint8_t* data, size_t n, bool lostWhenDrained) {
    data_ = data;
    n_ = n;
    off_ = 0;
    chunkLeft_ = 0;
    lostWhenDrained_ = lostWhenDrained;
    handed.clear();
  }
  int write(const uint8_t* /*data*/, int count) override { return count; }
  // Bytes handed out since the last call; what one read call consumed.
  std::vector<uint8_t> handed;
  void give(const uint8_t* out, size_t n) { handed.insert(handed.end(), out, out + n); }
  int read(uint8_t* out, int size) override {
    if (chunkLeft_ == 0) {
      if (off_ >= n_) return lostWhenDrained_ ? ovx::kBtBridgeLinkLost : 0;
      const uint8_t control = data_[off_++];
      if (control == 0xFF) return ovx::kBtBridgeLinkLost;
      if (control == 0xFE) return 0;
      if (control == 0xFD) {
        const size_t give = std::min(static_cast<size_t>(size), n_ - off_);
        if (give > 0) std::memcpy(out, data_ + off_, give);
        this->give(out, give);
        off_ += give;
        return size + 7;  // the bridge layer cuts the claim to the request
      }
      chunkLeft_ = std::min(static_cast<size_t>(control), n_ - off_);
      if (chunkLeft_ == 0) return 0;
    }
    const size_t give = std::min(static_cast<size_t>(size), chunkLeft_);
    std::memcpy(out, data_ + off_, give);
    this->give(out, give);
    off_ += give;
    chunkLeft_ -= give;
    return static_cast<int>(give);
  }

 private:
  const uint8_t* data_ = nullptr;
  size_t n_ = 0;
  size_t off_ = 0;
  size_t chunkLeft_ = 0;
  bool lostWhenDrained_ = false;
};

void quietSink(ovx::LogLevel, const char*, const char*, void*) {}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

ScriptBridge& bridge() {
  static ScriptBridge* b = [] {
    auto* s = new ScriptBridge;
    ovx::bindBtBridge(s);
    // Above every level: no line reaches stderr unless a run captures them.
    ovx::setLogLevel(static_cast<ovx::LogLevel>(8));
#if defined(OVX_HAVE_ANDROID_LOG)
    __android_log_set_minimum_priority(ANDROID_LOG_SILENT);
#endif
    return s;
  }();
  return *b;
}

}  // namespace

extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 70000) return 0;
  ScriptBridge& b = bridge();
  const bool capture = (data[0] & 2) != 0;
  b.load(data + 4, size - 4, (data[0] & 4) != 0);
  if (capture) ovx::setLogSink(quietSink, nullptr);

  ST_COMM_PARAMS params{};
  params.header = 0xAA;
  params.tail = 0x55;
  params.flags = (data[0] & 1) ? COMM_FLAG_DUMP : 0;
  params.PackageSize = data[2] * 4;
  void* handle = COMM_BLUETOOTH_INIT(&params, "00:11:22:33:44:55", 0, 0);
  check(handle != nullptr);
  const int recvLen = params.PackageSize + 16;
  const int capacity = data[1];
  const int reads = 1 + (data[3] & 3);
  for (int i = 0; i < reads; ++i) {
    unsigned char* buf =
        capacity > 0 ? static_cast<unsigned char*>(std::malloc(static_cast<size_t>(capacity))) : nullptr;
    int cmd = -1;
    int len = capacity;
    if (data[0] & 8) {
      const int rc = COMM_BLUETOOTH_READCMD(handle, nullptr, buf, nullptr, kTimeoutMs);
      check(rc <= recvLen);
      std::free(buf);
      if (rc == -308) break;
      continue;
    }
    b.handed.clear();
    const int rc = COMM_BLUETOOTH_READCMD(handle, &cmd, buf, &len, kTimeoutMs);
    if (rc > 0) {
      // A frame is exactly what this call read: head, payload, CRC, tail.
      const std::vector<uint8_t>& f = b.handed;
      check(f.size() == static_cast<size_t>(rc) && f[0] == 0xAA && cmd == f[2]);
      check((f[3] | (f[4] << 8)) == rc - 8);
      if (len > 0) check(std::memcmp(buf, f.data() + 5, static_cast<size_t>(len)) == 0);
      check(rc <= recvLen);
      check(cmd >= 0 && cmd <= 255);
      // The payload when it fits, -112 when a real buffer is too small;
      // an empty buffer's length is left alone.
      const int payload = rc - 8;
      if (capacity >= payload) check(len == payload);
      else check(len == (capacity > 0 ? -112 : capacity));
    }
    std::free(buf);
    if (rc == -308) break;
  }
  COMM_BLUETOOTH_CLOSE(handle);
  if (capture) ovx::setLogSink(nullptr, nullptr);
  return 0;
}
