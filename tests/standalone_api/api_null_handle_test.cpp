// Every exported function that takes a handle answers -1, and touches
// nothing, for a null handle, a value that was never a handle and a handle
// that was closed.
#include "api_fixture.h"
#include "handle_calls.h"

namespace ovx::test {
namespace {

std::vector<HandleCall> everyCall() {
  static char text[1024];
  static int n;
  static uint16_t s;
  auto progress = [](int, int) {};
  return {
      {"X_Close", [](void* h) { return X_Close(h); }},
      {"X_SetCommuTimeOut", [](void* h) { return X_SetCommuTimeOut(h, 5); }},
      {"X_SetCommuTimeOut(-1)", [](void* h) { return X_SetCommuTimeOut(h, -1); }},
      {"X_SetParameters", [](void* h) { return X_SetParameters(h, 1, 0); }},
      {"X_RegEvent", [](void* h) { return X_RegEvent(h, 0xFFFF); }},
      {"X_SetDownloadProcessCallBack",
       [=](void* h) { return X_SetDownloadProcessCallBack(h, progress); }},
      {"X_SetDownloadProcessCallBack(null)",
       [](void* h) { return X_SetDownloadProcessCallBack(h, nullptr); }},
      {"X_GetFirmwareVersion", [](void* h) { return X_GetFirmwareVersion(h, text); }},
      {"X_GetDeviceInfo", [](void* h) { return X_GetDeviceInfo(h, 2, &n); }},
      {"X_GetDeviceInfo(-3)", [](void* h) { return X_GetDeviceInfo(h, -3, &n); }},
      {"X_SetDeviceInfo", [](void* h) { return X_SetDeviceInfo(h, 2, 1); }},
      {"X_GetDeviceStrInfo", [](void* h) { return X_GetDeviceStrInfo(h, 1, text); }},
      {"X_GetSysOption", [](void* h) { return X_GetSysOption(h, "~Platform", text); }},
      {"X_SetSysOption", [](void* h) { return X_SetSysOption(h, "A", "1"); }},
      {"X_SetSysOption(empty)", [](void* h) { return X_SetSysOption(h, "", "1"); }},
      {"X_GetSerialNumber", [](void* h) { return X_GetSerialNumber(h, text); }},
      {"X_GetProductName", [](void* h) { return X_GetProductName(h, text); }},
      {"X_GetVendor", [](void* h) { return X_GetVendor(h, text); }},
      {"X_GetSensorSN", [](void* h) { return X_GetSensorSN(h, text); }},
      {"X_GetLanguage", [](void* h) { return X_GetLanguage(h, &n); }},
      {"X_SetLanguage", [](void* h) { return X_SetLanguage(h, 1); }},
      {"X_GetIPAddress", [](void* h) { return X_GetIPAddress(h, text); }},
      {"X_SetIPAddress", [](void* h) { return X_SetIPAddress(h, "1.2.3.4"); }},
      {"X_GetDevicePort", [](void* h) { return X_GetDevicePort(h, &s); }},
      {"X_SetDevicePort", [](void* h) { return X_SetDevicePort(h, 4370); }},
      {"X_GetDeviceNumber", [](void* h) { return X_GetDeviceNumber(h, &s); }},
      {"X_SetDeviceNumber", [](void* h) { return X_SetDeviceNumber(h, 1); }},
      {"X_GetWiegandFmt", [](void* h) { return X_GetWiegandFmt(h, text); }},
      {"X_SetWiegandFmt", [](void* h) { return X_SetWiegandFmt(h, "26"); }},
      {"X_ReadCustData", [](void* h) { return X_ReadCustData(h, text); }},
      {"X_WriteCustData", [](void* h) { return X_WriteCustData(h, "x"); }},
      {"X_GetACFun", [](void* h) { return X_GetACFun(h, &n); }},
      {"X_GetCardFun", [](void* h) { return X_GetCardFun(h, &n); }},
      {"X_SetDeviceCommPwd", [](void* h) { return X_SetDeviceCommPwd(h, 1); }},
      {"X_GetPINWidth", [](void* h) { return X_GetPINWidth(h, &n); }},
      {"X_GetDoorState", [](void* h) { return X_GetDoorState(h, &n); }},
      {"X_GetDeviceStatus", [](void* h) { return X_GetDeviceStatus(h, 1, &n); }},
      {"X_IsTFTMachine", [](void* h) { return X_IsTFTMachine(h, &n); }},
      {"X_GetKeyOptions", [](void* h) { return X_GetKeyOptions(h, &n); }},
      {"X_GetTime", [](void* h) { return X_GetTime(h, &n, &n, &n, &n, &n, &n); }},
      {"X_SetTime", [](void* h) { return X_SetTime(h, 2020, 1, 1, 0, 0, 0); }},
  };
}

TEST_F(ApiSimTest, EveryFunctionRefusesNullUnknownAndClosedHandles) {
  void* closed = connect(Net::Tcp);
  ASSERT_NE(closed, nullptr);
  ASSERT_EQ(X_Close(closed), 1);
  expectDeadHandlesRefused(everyCall(), closed, sim);
}

TEST_F(ApiSimTest, AnEngineConnectionIsNoTerminalApiHandle) {
  void* live = connect(Net::Udp);
  ASSERT_NE(live, nullptr);
  expectEngineConnectionRefused(everyCall(), api(live).engine, sim);
  int door = -1;
  EXPECT_EQ(X_GetDoorState(live, &door), 1);  // the live handle still works
}

TEST(ApiWithoutHandle, SdkVersionAndLastError) {
  EXPECT_EQ(X_GetSDKVersion(nullptr), 4);
  char v[16];
  EXPECT_EQ(X_GetSDKVersion(v), 1);
  EXPECT_STREQ(v, "6.2.5.12");
  // This program finds no comm library of that name: the engine's reason.
  EXPECT_EQ(X_Connect_COM("COM1", 1, 9600, ignoreEvent, 0, 0, nullptr), nullptr);
  EXPECT_EQ(X_LastError(), -1);
}

}  // namespace
}  // namespace ovx::test
