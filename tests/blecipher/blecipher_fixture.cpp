/*
 * Recomputes the cipher with two loops of its own, so results can be checked against a second
 * calculation, and fakes the two outside parties: the trace sink and the JNI environment. Both
 * fakes register in global state when constructed and clear it when destroyed, so keep one of each
 * kind alive at a time.
 */
#include "blecipher_fixture.h"

#include "blecipher/trace.h"

namespace ovx::ble::test {
namespace {

// Arithmetic wraps modulo 2^32; f(16) is 16 + (128 ^ 1) = 145.
std::uint32_t f(std::uint32_t t) { return t + ((t << 3) ^ (t >> 4)); }

FakeJni* g_jni = nullptr;

}  // namespace

Words referenceEncrypt(Words in, const SeedBytes& seed) {
  const std::uint32_t k0 = seed[0];
  const std::uint32_t k3a = seed[3] + static_cast<std::uint32_t>(OVX_BLECIPHER_ROUND_ADDEND);
  for (int r = 0; r < 5; ++r) {
    in.x += f(in.y) ^ k0;
    in.y += f(in.x) ^ k3a;
  }
  return in;
}

Words referenceDecrypt(Words in, const SeedBytes& seed) {
  const std::uint32_t k0 = seed[0];
  const std::uint32_t k3a = seed[3] + static_cast<std::uint32_t>(OVX_BLECIPHER_ROUND_ADDEND);
  for (int r = 0; r < 5; ++r) {
    // Encryption changed y last, from the x still held here, so y must be restored before x.
    in.y -= f(in.x) ^ k3a;
    in.x -= f(in.y) ^ k0;
  }
  return in;
}

TraceCapture::TraceCapture() { setTraceSink(&TraceCapture::sink, this); }
TraceCapture::~TraceCapture() { setTraceSink(nullptr, nullptr); }

void TraceCapture::sink(int priority, const char* tag, const char* line, void* ctx) {
  static_cast<TraceCapture*>(ctx)->lines_.push_back(TraceLine{priority, tag, line});
}

std::vector<std::string> TraceCapture::tags() const {
  std::vector<std::string> out;
  for (const auto& l : lines_) out.push_back(l.tag);
  return out;
}

FakeJni::FakeJni() {
  functions_.NewStringUTF = &FakeJni::newStringUtf;
  env_.functions = &functions_;
  g_jni = this;
}

FakeJni::~FakeJni() { g_jni = nullptr; }

jstring FakeJni::newStringUtf(JNIEnv*, const char* utf) {
  // The returned jstring is the address of the stored element. A deque keeps it valid as more
  // strings are appended; a vector could move them.
  g_jni->strings_.emplace_back(utf);
  return reinterpret_cast<jstring>(&g_jni->strings_.back());
}

std::string FakeJni::text(jstring s) const {
  return s == nullptr ? "<null>" : *reinterpret_cast<const std::string*>(s);
}

}  // namespace ovx::ble::test
