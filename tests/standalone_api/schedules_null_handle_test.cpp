// Every schedule, work-code, short-key, message and user-data function
// answers -1, and sends nothing, for a null handle, a value that was never a
// handle and a handle that was closed.
#include "api_fixture.h"
#include "handle_calls.h"

namespace ovx::test {
namespace {

TEST_F(ApiSimTest, EveryScheduleFunctionRefusesNullUnknownAndClosedHandles) {
  static char text[400];
  static int n[4];
  static const int zones[4] = {1, 2, 3, 1};
  const char* tz = "08001700080017000800170008001700080017000800170008001700";
  const char* t = "08:30;00:00;00:00;00:00;00:00;00:00;00:00;";
  const std::vector<HandleCall> calls = {
      {"X_GetTZInfo", [](void* h) { return X_GetTZInfo(h, 1, text); }},
      {"X_SetTZInfo", [=](void* h) { return X_SetTZInfo(h, 1, tz); }},
      {"X_GetGroupTZs", [](void* h) { return X_GetGroupTZs(h, 1, n); }},
      {"X_SetGroupTZs", [](void* h) { return X_SetGroupTZs(h, 1, zones); }},
      {"X_GetUserTZs", [](void* h) { return X_GetUserTZs(h, 1, n, n); }},
      {"X_SetUserTZs", [](void* h) { return X_SetUserTZs(h, 1, zones); }},
      {"X_GetUserGroup", [](void* h) { return X_GetUserGroup(h, 1, n); }},
      {"X_SetUserGroup", [](void* h) { return X_SetUserGroup(h, 1, 1); }},
      {"X_GetGroupTZ", [](void* h) { return X_GetGroupTZ(h, 1, n, n, n, n, n); }},
      {"X_SetGroupTZ", [](void* h) { return X_SetGroupTZ(h, 1, 1, 2, 3, 0, 1); }},
      {"X_GetHolidayTZ", [](void* h) { return X_GetHolidayTZ(h, 1, n, n, n, n, n); }},
      {"X_SetHolidayTZ", [](void* h) { return X_SetHolidayTZ(h, 1, 1, 1, 1, 2, 1); }},
      {"X_GetlockComb", [](void* h) { return X_GetlockComb(h, 1, n, n, n, n, n); }},
      {"X_SetlockComb", [](void* h) { return X_SetlockComb(h, 1, 1, 2, 0, 0, 0); }},
      {"X_GetHoliday", [](void* h) { return X_GetHoliday(h, text, n); }},
      {"X_SetHoliday", [](void* h) { return X_SetHoliday(h, "01010102"); }},
      {"X_GetUnlockGroups", [](void* h) { return X_GetUnlockGroups(h, text); }},
      {"X_SetUnlockGroups", [](void* h) { return X_SetUnlockGroups(h, "1:2"); }},
      {"X_SetSMS", [](void* h) { return X_SetSMS(h, 1, 1, 1, 2026, 1, 1, 0, 0, 0, "x"); }},
      {"X_GetSMS", [](void* h) { return X_GetSMS(h, 1, n, n, n, n, n, n, n, n, text); }},
      {"X_DeleteSMS", [](void* h) { return X_DeleteSMS(h, 1); }},
      {"X_SetUData", [](void* h) { return X_SetUData(h, 1, 0, 1); }},
      {"X_DeleteUData", [](void* h) { return X_DeleteUData(h, 1, 0, 1); }},
      {"X_SetSsrUData", [](void* h) { return X_SetSsrUData(h, "1", 1); }},
      {"X_DelSsrUData", [](void* h) { return X_DelSsrUData(h, "1", 1); }},
      {"X_SetWorkCode", [](void* h) { return X_SetWorkCode(h, 1, 1); }},
      {"X_GetWorkCode", [](void* h) { return X_GetWorkCode(h, 1, n); }},
      {"X_DeleteWorkCode", [](void* h) { return X_DeleteWorkCode(h, 1); }},
      {"X_SSR_SetWorkCode", [](void* h) { return X_SSR_SetWorkCode(h, 1, "a"); }},
      {"X_SSR_GetWorkCode", [](void* h) { return X_SSR_GetWorkCode(h, 1, text); }},
      {"X_SSR_DeleteWorkCode", [](void* h) { return X_SSR_DeleteWorkCode(h, 1); }},
      {"X_SSR_SetShortKey", [=](void* h) { return X_SSR_SetShortKey(h, 1, 1, 1, "a", 1, t); }},
      {"X_SSR_GetShortKey",
       [](void* h) { return X_SSR_GetShortKey(h, 1, n, n, text, n, text + 32); }},
      {"X_SSR_SetOldShortKey",
       [=](void* h) { return X_SSR_SetOldShortKey(h, 1, 1, 1, "a", 1, t); }},
      {"X_SSR_GetOldShortKey",
       [](void* h) { return X_SSR_GetOldShortKey(h, 1, n, n, text, n, text + 32); }},
  };
  void* closed = connect(Net::Tcp);
  ASSERT_NE(closed, nullptr);
  ASSERT_EQ(X_Close(closed), 1);
  expectDeadHandlesRefused(calls, closed, sim);
}

}  // namespace
}  // namespace ovx::test
