// Connection handles as Java longs: the whole address survives the trip,
// and only handles still open are passed on.
#include <gtest/gtest.h>

#include <cstdint>

#include "dornsdk/jni_handles.h"
#include "runtime/handle_registry.h"

namespace ovx {
namespace {

// Only the values travel here: nothing behind them is ever read.
bool enter(void* p) { return registerHandle(p, HandleKind::kDornHandle, nullptr); }

TEST(JniHandlesTest, FullAddressRoundTripsWhileOpen) {
  int a = 0, b = 0;
  void* objects[] = {&a, &b};
  for (void* p : objects) {
    const jlong v = handleToJava(p);
    EXPECT_EQ(static_cast<uint64_t>(v), static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)));
    EXPECT_EQ(handleFromJava(v), p);
    EXPECT_FALSE(liveHandle(v)) << "not handed out yet";
    ASSERT_TRUE(enter(p));
    EXPECT_EQ(liveHandle(v).get(), p);
  }
  EXPECT_EQ(closeHandle(&a, HandleKind::kDornHandle), CloseResult::kClosed);
  EXPECT_FALSE(liveHandle(handleToJava(&a)));
  EXPECT_EQ(closeHandle(&a, HandleKind::kDornHandle), CloseResult::kNotLive)
      << "a second disconnect frees nothing";
  EXPECT_EQ(liveHandle(handleToJava(&b)).get(), &b);
  EXPECT_EQ(closeHandle(&b, HandleKind::kDornHandle), CloseResult::kClosed);
}

TEST(JniHandlesTest, HandlesOfAnotherKindAreNotPanelHandles) {
  int session = 0;
  ASSERT_TRUE(registerHandle(&session, HandleKind::kDornSession, nullptr));
  EXPECT_FALSE(liveHandle(handleToJava(&session)));
  EXPECT_EQ(closeHandle(&session, HandleKind::kDornSession), CloseResult::kClosed);
}

TEST(JniHandlesTest, AddressesAboveFourGigabytesKeepTheirHighHalf) {
  if (sizeof(void*) < 8) GTEST_SKIP() << "32-bit addresses";
  void* high = reinterpret_cast<void*>(static_cast<uintptr_t>(0x00007f1234567890ull));
  ASSERT_TRUE(enter(high));
  const jlong v = handleToJava(high);
  EXPECT_EQ(liveHandle(v).get(), high);
  EXPECT_FALSE(liveHandle(v & 0xffffffffLL)) << "the low half alone is another value";
  EXPECT_EQ(closeHandle(high, HandleKind::kDornHandle), CloseResult::kClosed);
}

TEST(JniHandlesTest, ValuesWiderThanAnAddressAreNoHandle) {
  if (sizeof(void*) >= 8) GTEST_SKIP() << "64-bit addresses take every value";
  int a = 0;
  ASSERT_TRUE(enter(&a));
  const jlong v = handleToJava(&a);
  const jlong widened = v | (jlong{1} << 32);
  EXPECT_EQ(handleFromJava(widened), nullptr);
  EXPECT_FALSE(liveHandle(widened)) << "the low half alone names the handle";
  EXPECT_EQ(liveHandle(v).get(), &a) << "a refused value frees nothing";
  EXPECT_EQ(closeHandle(&a, HandleKind::kDornHandle), CloseResult::kClosed);
}

TEST(JniHandlesTest, NullAndUnknownValuesGiveNull) {
  EXPECT_FALSE(liveHandle(0));
  EXPECT_FALSE(liveHandle(-1));
  EXPECT_EQ(handleFromJava(0), nullptr);
}

}  // namespace
}  // namespace ovx
