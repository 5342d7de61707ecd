// Every device-control, enrolment, photo, customised-state, voice and
// mobile-attendance function answers -1, and sends nothing, for a null
// handle, a value that was never a handle and a handle that was closed.
#include "api_fixture.h"
#include "handle_calls.h"

namespace ovx::test {
namespace {

std::vector<HandleCall> everyCall() {
  static char text[184320];
  static char area[4096];
  static int n, w, ht;
  return {
      {"X_EnableDevice", [](void* h) { return X_EnableDevice(h); }},
      {"X_DisableDevice", [](void* h) { return X_DisableDevice(h, 0); }},
      {"X_RebootDevice", [](void* h) { return X_RebootDevice(h); }},
      {"X_PowerOffDevice", [](void* h) { return X_PowerOffDevice(h); }},
      {"X_SleepDevice", [](void* h) { return X_SleepDevice(h); }},
      {"X_ResumeDevice", [](void* h) { return X_ResumeDevice(h); }},
      {"X_SuspendDevice", [](void* h) { return X_SuspendDevice(h); }},
      {"X_RefreshData", [](void* h) { return X_RefreshData(h); }},
      {"X_RefreshOptions", [](void* h) { return X_RefreshOptions(h); }},
      {"X_Unlock", [](void* h) { return X_Unlock(h, 5); }},
      {"X_ClearLCD", [](void* h) { return X_ClearLCD(h); }},
      {"X_PlayVoice", [](void* h) { return X_PlayVoice(h, 1, 2); }},
      {"X_PlayVoiceByIndex", [](void* h) { return X_PlayVoiceByIndex(h, 1); }},
      {"X_EnableClock", [](void* h) { return X_EnableClock(h, 1); }},
      {"X_StartIdentify", [](void* h) { return X_StartIdentify(h); }},
      {"X_CancelOperation", [](void* h) { return X_CancelOperation(h); }},
      {"X_SendBackgroundCMD", [](void* h) { return X_SendBackgroundCMD(h, 1, 2, 3, 4); }},
      {"X_QueryState", [](void* h) { return X_QueryState(h, &n); }},
      {"X_ReSetDeviceExt", [](void* h) { return X_ReSetDeviceExt(h, "module=a"); }},
      {"X_ReSetDeviceExt(bad)", [](void* h) { return X_ReSetDeviceExt(h, "bad"); }},
      {"X_AutoPowerOff", [](void* h) { return X_AutoPowerOff(h, 1); }},
      {"X_PowerOffTime", [](void* h) { return X_PowerOffTime(h, 1, 2, 3, 4, 5); }},
      {"X_ClearData", [](void* h) { return X_ClearData(h); }},
      {"X_ClearDataEx", [](void* h) { return X_ClearDataEx(h, 1); }},
      {"X_ClearSMS", [](void* h) { return X_ClearSMS(h); }},
      {"X_ClearUData", [](void* h) { return X_ClearUData(h); }},
      {"X_ClearWorkCode", [](void* h) { return X_ClearWorkCode(h); }},
      {"X_SSR_ClearWorkCode", [](void* h) { return X_SSR_ClearWorkCode(h); }},
      {"X_WriteLCD", [](void* h) { return X_WriteLCD(h, 0, 0, "x"); }},
      {"MCUCommand", [](void* h) { return MCUCommand(h, 1, "x", 1); }},
      {"X_Beep", [](void* h) { return X_Beep(h, 100); }},
      {"X_SetDeviceData", [](void* h) { return X_SetDeviceData(h, "t", "x"); }},
      {"X_StartEnroll", [](void* h) { return X_StartEnroll(h, 1, 0); }},
      {"X_StartEnrollEx", [](void* h) { return X_StartEnrollEx(h, "1", 0, 0); }},
      {"X_StartVerify", [](void* h) { return X_StartVerify(h, 1, 0); }},
      {"X_CaptureImage", [](void* h) { return X_CaptureImage(h, 1, &w, &ht, area, nullptr); }},
      {"X_MFWrite", [](void* h) { return X_MFWrite(h, 1, area, area); }},
      {"X_MFEmpty", [](void* h) { return X_MFEmpty(h); }},
      {"X_GetPhotoCount", [](void* h) { return X_GetPhotoCount(h, 0, &n); }},
      {"X_GetPhotoNamesByTime",
       [](void* h) {
         return X_GetPhotoNamesByTime(h, 2024, 1, 1, 0, 0, 0, 2024, 1, 2, 0, 0, 0, 0, text);
       }},
      {"X_GetPhotoByName",
       [](void* h) {
         n = 16;
         return X_GetPhotoByName(h, "a.jpg", area, &n);
       }},
      {"X_ClearPhotoByTime",
       [](void* h) { return X_ClearPhotoByTime(h, 2024, 1, 1, 0, 0, 0, 2024, 1, 2, 0, 0, 0, 0); }},
      {"X_SetCustomizeAttState", [](void* h) { return X_SetCustomizeAttState(h, 1, 1); }},
      {"X_EnableCustomizeAttState", [](void* h) { return X_EnableCustomizeAttState(h, 1, 1); }},
      {"X_DelCustomizeAttState", [](void* h) { return X_DelCustomizeAttState(h, 1); }},
      {"X_SetCustomizeVoice", [](void* h) { return X_SetCustomizeVoice(h, 1, "a.wav"); }},
      {"X_EnableCustomizeVoice", [](void* h) { return X_EnableCustomizeVoice(h, 1, 1); }},
      {"X_DelCustomizeVoice", [](void* h) { return X_DelCustomizeVoice(h, 1); }},
      {"X_MobileAtt",
       [](void* h) {
         n = 16;
         return X_MobileAtt(h, 1, "x", text, &n);
       }},
      {"X_MobileAtt(type 9)",
       [](void* h) {
         n = 16;
         return X_MobileAtt(h, 9, "x", text, &n);
       }},
  };
}

TEST_F(ApiSimTest, ControlFunctionsRefuseNullUnknownAndClosedHandles) {
  void* closed = connect(Net::Tcp);
  ASSERT_NE(closed, nullptr);
  ASSERT_EQ(X_Close(closed), 1);
  expectDeadHandlesRefused(everyCall(), closed, sim);
}

}  // namespace
}  // namespace ovx::test
