// Helpers of the cipher tests: an independent reference of the cipher, a
// capture of the debug trace, and a minimal JNI environment for the natives.
#pragma once

#include <jni.h>

#include <array>
#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace ovx::ble::test {

using SeedBytes = std::array<std::uint8_t, 6>;

struct Words {
  std::uint32_t x;
  std::uint32_t y;
  bool operator==(const Words& o) const { return x == o.x && y == o.y; }
  bool operator!=(const Words& o) const { return !(*this == o); }
};

inline std::ostream& operator<<(std::ostream& os, const Words& w) {
  return os << "{0x" << std::hex << w.x << ", 0x" << w.y << std::dec << "}";
}

// Five rounds written straight from the cipher's definition.
Words referenceEncrypt(Words in, const SeedBytes& seed);
Words referenceDecrypt(Words in, const SeedBytes& seed);

struct TraceLine {
  int priority;
  std::string tag;
  std::string text;
};

// Captures the cipher's trace lines while alive.
class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;
  const std::vector<TraceLine>& lines() const { return lines_; }
  std::vector<std::string> tags() const;
  void clear() { lines_.clear(); }

 private:
  static void sink(int priority, const char* tag, const char* line, void* ctx);
  std::vector<TraceLine> lines_;
};

// A JNIEnv whose only function is NewStringUTF; strings live as long as it.
class FakeJni {
 public:
  FakeJni();
  ~FakeJni();
  FakeJni(const FakeJni&) = delete;
  FakeJni& operator=(const FakeJni&) = delete;
  JNIEnv* env() { return &env_; }
  std::string text(jstring s) const;  // "<null>" for a null reference

 private:
  static jstring newStringUtf(JNIEnv* env, const char* utf);
  JNINativeInterface_ functions_{};
  JNIEnv env_{};
  std::deque<std::string> strings_;
};

}  // namespace ovx::ble::test
