// Connection handles as Java longs: the whole address survives the trip,
// and only handles still open are passed on.
#include <gtest/gtest.h>

#include <cstdint>

#include "dornsdk/jni_handles.h"

namespace ovx {
namespace {

TEST(JniHandlesTest, FullAddressRoundTripsWhileOpen) {
  int a = 0, b = 0;
  void* objects[] = {&a, &b};
  for (void* p : objects) {
    const jlong v = handleToJava(p);
    // Going through uint64_t catches sign extension on 32-bit builds: address 0x80000000 must
    // travel as 0x0000000080000000, not as 0xffffffff80000000.
    EXPECT_EQ(static_cast<uint64_t>(v), static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)));
    EXPECT_EQ(liveHandle(v), nullptr) << "not handed out yet";
    rememberHandle(p);
    EXPECT_EQ(liveHandle(v), p);
  }
  EXPECT_EQ(forgetHandle(handleToJava(&a)), &a);
  EXPECT_EQ(liveHandle(handleToJava(&a)), nullptr);
  EXPECT_EQ(forgetHandle(handleToJava(&a)), nullptr) << "a second disconnect frees nothing";
  EXPECT_EQ(liveHandle(handleToJava(&b)), &b);
  // Both addresses are forgotten by now, so no pointer into this stack frame stays registered for
  // later tests.
  EXPECT_EQ(forgetHandle(handleToJava(&b)), &b);
}

TEST(JniHandlesTest, AddressesAboveFourGigabytesKeepTheirHighHalf) {
  if (sizeof(void*) < 8) GTEST_SKIP() << "32-bit addresses";
  // Never dereferenced: only its value travels.
  void* high = reinterpret_cast<void*>(static_cast<uintptr_t>(0x00007f1234567890ull));
  rememberHandle(high);
  const jlong v = handleToJava(high);
  EXPECT_EQ(liveHandle(v), high);
  // The mask leaves 0x34567890, which was never remembered. A conversion that cut the address to
  // 32 bits would pass the check above and fail here.
  EXPECT_EQ(liveHandle(v & 0xffffffffLL), nullptr) << "the low half alone is another value";
  EXPECT_EQ(forgetHandle(v), high);
}

TEST(JniHandlesTest, ValuesWiderThanAnAddressAreNoHandle) {
  if (sizeof(void*) >= 8) GTEST_SKIP() << "64-bit addresses take every value";
  int a = 0;
  rememberHandle(&a);
  const jlong v = handleToJava(&a);
  // Bit 32 lies outside a 32-bit address. A plain narrowing cast would drop it and find &a again,
  // so the range has to be tested before the cast.
  const jlong widened = v | (jlong{1} << 32);
  EXPECT_EQ(liveHandle(widened), nullptr) << "the low half alone names the handle";
  EXPECT_EQ(forgetHandle(widened), nullptr);
  EXPECT_EQ(liveHandle(v), &a) << "a refused value frees nothing";
  EXPECT_EQ(forgetHandle(v), &a);
}

TEST(JniHandlesTest, NullAndUnknownValuesGiveNull) {
  // Remembering null must not turn 0 into a live handle, hence the lookup of 0 right after it.
  rememberHandle(nullptr);
  EXPECT_EQ(liveHandle(0), nullptr);
  EXPECT_EQ(liveHandle(-1), nullptr);
  EXPECT_EQ(forgetHandle(0), nullptr);
}

}  // namespace
}  // namespace ovx
