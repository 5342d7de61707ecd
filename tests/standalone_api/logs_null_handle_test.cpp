// Every log function answers -1, and sends nothing, for a null handle, a
// value that was never a handle, a closed handle and an engine connection.
#include "api_fixture.h"
#include "handle_calls.h"

namespace ovx::test {
namespace {

std::vector<HandleCall> logCalls() {
  static int n, p[4];
  static char a, b, text[64];
  static uint8_t data[64];
  return {
      {"X_ReadLog", [](void* h) { return X_ReadLog(h, 1); }},
      {"X_ReadLogEx", [](void* h) { return X_ReadLogEx(h, 2, 7); }},
      {"X_GetLog", [](void* h) { return X_GetLog(h, &n, &a, &b, &n, &n, &n, &n, &n, &n); }},
      {"X_GetExtLog",
       [](void* h) { return X_GetExtLog(h, &n, &a, &b, &n, &n, &n, &n, &n, &n, &n, &n); }},
      {"X_SSR_GetLog",
       [](void* h) { return X_SSR_GetLog(h, text, &a, &b, &n, &n, &n, &n, &n, &n, &n); }},
      {"X_ReadLastestLog", [](void* h) { return X_ReadLastestLog(h, 1, 2026, 1, 1, 0, 0, 0, 5); }},
      {"X_ReadOpLog", [](void* h) { return X_ReadOpLog(h, 1); }},
      {"X_GetOpLog", [](void* h) { return X_GetOpLog(h, &n, &n, p, &n, &n, &n, &n, &n, &n); }},
      {"X_SSR_GetOpLog", [](void* h) { return X_SSR_GetOpLog(h, text, text + 24, &n, text + 48, p); }},
      {"X_ReadOpLogEx",
       [](void* h) { return X_ReadOpLogEx(h, 2026, 1, 1, 0, 0, 0, 2026, 2, 1, 0, 0, 0, 0); }},
      {"X_GetOpLogEx",
       [](void* h) { return X_GetOpLogEx(h, &n, &n, p, &n, &n, &n, &n, &n, &n, text); }},
      {"X_ReadData", [](void* h) { return X_ReadData(h, data, sizeof(data)); }},
      {"X_ReadData(no buffer)", [](void* h) { return X_ReadData(h, nullptr, 0); }},
      {"X_ClearLogData", [](void* h) { return X_ClearLogData(h); }},
      {"X_ClearOpLogData", [](void* h) { return X_ClearOpLogData(h); }},
      {"X_ReadRTLog", [](void* h) { return X_ReadRTLog(h); }},
      {"X_GetRTLog", [](void* h) { return X_GetRTLog(h, &n, data); }},
  };
}

TEST_F(ApiSimTest, LogFunctionsRefuseNullUnknownAndClosedHandles) {
  void* closed = connect(Net::Tcp);
  ASSERT_NE(closed, nullptr);
  ASSERT_EQ(X_Close(closed), 1);
  expectDeadHandlesRefused(logCalls(), closed, sim);
}

TEST_F(ApiSimTest, LogFunctionsRefuseAnEngineConnection) {
  void* live = connect(Net::Udp);
  ASSERT_NE(live, nullptr);
  expectEngineConnectionRefused(logCalls(), api(live).engine, sim);
  EXPECT_EQ(X_ReadLog(live, 1), 1);  // the live handle still works
}

}  // namespace
}  // namespace ovx::test
